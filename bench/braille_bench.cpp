// The braille display's latency through the application's windows, at a
// private BRLTTY whose virtual display this plays: a PRINT in the main
// window to the display's line arriving at the display, and dots typed on
// the display in the input dialog to the echo's first sample of speech.
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/entry.h"
#include "app/mainwindow.h"
#include "base/settings.h"
#include "bench.h"
#include "support/brailletestdisplay.h"
#include "dialogs/inputdialog.h"
#include "console/input.h"
#include "console/screen.h"
#include "brailledisplay/brailledisplay.h"
#include "voices/speechaudio.h"
#include "ui/ui.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "dialogs/voicedialog.h"

namespace {

constexpr int rounds = 30;
constexpr int cells = 40;

std::atomic<std::int64_t> firstsample{0};

void recordspeechmoment(speechmoment moment, std::int64_t ns) {
  if (moment == speechmoment::firstsample) firstsample.store(ns);
}

// Handles messages until done() or bound_ms; false on the bound.
bool pumpuntil(const std::function<bool()>& done, int bound_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    processmessages();
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

std::string padded(const std::string& text) { return text + std::string(std::size_t(cells) - text.size(), ' '); }

std::string figures(std::vector<double> v) {
  if (v.empty()) return "no measure";
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
  char buf[80];
  std::snprintf(buf, sizeof buf, "median %.2f ms, p95 %.2f ms (n=%zu)", at(0.5), at(0.95), v.size());
  return buf;
}

// PRINT ending its line, to the update that shows the line printed.
std::vector<double> printtodisplay(brailletestdisplay& display) {
  std::vector<double> out;
  for (int i = 0; i < rounds; ++i) {
    const std::string text = "tah " + std::to_string(i) + ":";
    const auto t0 = std::chrono::steady_clock::now();
    printtext(text, 0);
    if (!display.waitfor([&](const std::string& visual, const std::vector<int>&) { return visual == padded(text); },
                         std::chrono::seconds(3)))
      continue;
    out.push_back(std::chrono::duration<double, std::milli>(display.visualtime() - t0).count());
  }
  return out;
}

// Dot 1 typed on the display into the shown input dialog, to the first
// sample of its echo handed to the sound device; in typed, to the letter in
// the edit box (BRLTTY's and the layer's share).
std::vector<double> dotstoecho(brailletestdisplay& display, std::vector<double>& typed) {
  std::vector<double> out;
  std::int64_t intext = 0;
  QObject guard;
  QObject::connect(inputdialog->inputedit, &QLineEdit::textChanged, &guard, [&](const QString& text) {
    if (!text.isEmpty()) intext = speechclockns();
  });
  for (int i = 0; i < rounds; ++i) {
    inputdialog->inputedit->clear();
    pumpuntil([&] { return display.visual() == padded(""); }, 1000);
    waitwhile(speechstate.sapi4speaking);
    const auto t0 = speechclockns();
    display.send("passdots 0x01");
    if (pumpuntil([&] { return firstsample.load() > t0; })) out.push_back(double(firstsample.load() - t0) / 1e6);
    if (intext > t0) typed.push_back(double(intext - t0) / 1e6);
  }
  return out;
}

}  // namespace

void benchbraille(benchtable& table) {
  namespace fs = std::filesystem;
  const std::string folder = (fs::temp_directory_path() / ("zelkra-bench-braille-" + std::to_string(::getpid()))).string();
  const std::string printrow = "braille display: PRINT -> the display's line at the display";
  const std::string echorow = "braille display: typed dots -> echo's first sample";
  brailletestdisplay display(folder, cells);
  if (!display.startbrltty()) {
    table.push_back({printrow, "BRLTTY cannot start", "", false});
    return;
  }
  // The application's windows over the bin folder's data, with settings of
  // their own; a message box would wait for a user.
  auto messages = messageboxhook;
  std::vector<std::string> reported;
  messageboxhook = [&reported](const std::string& text) { reported.push_back(text); };
  settingsstate.settingsfile = folder + "/zelkra.ini";
  appstate.executablepath = folder + "/zelkra";
  const auto before = fs::current_path();
  fs::current_path(benchbindir());
  createwindows();
  mainwindow->show();
  QApplication::setActiveWindow(mainwindow);
  const bool taken = pumpuntil([] { return brailledisplaycells() == cells; });

  if (taken) {
    settingsstate.voiceallowed = false;  // PRINT is timed without its speech
    table.push_back({printrow, figures(printtodisplay(display)), "", true});
  } else {
    table.push_back({printrow, "the display was not taken", "", false});
  }

  setspeechtrace(recordspeechmoment);
  settingsstate.voiceallowed = true;
  settingsstate.sapi5 = false;
  fillvoicelist();
  selectvoice();
  if (!taken) {
  } else if (!speechstate.voiceready) {
    table.push_back({echorow, "espeak-ng not available", "", false});
  } else {
    std::vector<double> echo, typed;
    QTimer::singleShot(0, [&] {
      pumpuntil([] { return QApplication::focusWidget() == inputdialog->inputedit; });
      echo = dotstoecho(display, typed);
      inputdialog->accept();
    });
    std::string line;
    consoleinput.showinputdialog(line);
    table.push_back({"braille display: typed dots -> letter in the input dialog", figures(typed), "", true});
    table.push_back({echorow, figures(echo), "", true});
  }
  setspeechtrace(nullptr);
  stopspeech();
  destroywindows();
  fs::current_path(before);
  messageboxhook = messages;
  for (const auto& text : reported) std::fprintf(stderr, "braille bench: reported \"%s\"\n", text.c_str());
  display.killbrltty();
  std::error_code ec;
  fs::remove_all(folder, ec);
}
