// A small program for the test under a real X server: the real input
// dialog with the braille keyboard on and the Czech braille table, over a
// recording system voice. It prints "ready <window id>" once the dialog is
// shown, and when the line is confirmed "line <text>" and one
// "echo <text>" for every key echo, in order, then ends.
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

#include "base/settings.h"
#include "braille/brailletable.h"
#include "dialogs/inputdialog.h"
#include "console/input.h"
#include "ui/ui.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/standins.h"

int main(int argc, char** argv) {
  ZelkraApplication app(argc, argv);
  messageboxhook = [](const std::string& text) { std::printf("message %s\n", text.c_str()); };
  settingsstate.sapi5 = true;
  speechstate.voiceready = true;
  standins::connectvoice();
  settingsstate.braillekeys = true;
  brailletable.brailletablefile = "czech.zbt";
  loadbrailletable();
  createinputdialog();
  consoleinput.showinputdialog = askinputline;
  // Each change of the line as it happens, for the test to wait on.
  QObject::connect(inputdialog->inputedit, &QLineEdit::textChanged, [](const QString& text) {
    std::printf("typed %s\n", text.toUtf8().constData());
    std::fflush(stdout);
  });
  QTimer::singleShot(0, [] {
    std::printf("ready %llu\n", static_cast<unsigned long long>(inputdialog->winId()));
    std::fflush(stdout);
  });
  std::string line;
  const bool ok = consoleinput.showinputdialog(line);
  std::printf("line %s\n", ok ? line.c_str() : "(not confirmed)");
  for (const std::string& s : standins::take()) {
    // speakkey hands the system voice a key's name as SSML.
    const std::string tail = ":ssml";
    if (s.rfind("speak:", 0) == 0 && s.size() > 6 + tail.size() &&
        s.compare(s.size() - tail.size(), tail.size(), tail) == 0)
      std::printf("echo %s\n", s.substr(6, s.size() - 6 - tail.size()).c_str());
  }
  std::fflush(stdout);
  return 0;
}
