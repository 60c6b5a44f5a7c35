// The game as a player hears it: the time from the key that answers one of
// the game's questions to the first sample of the next line the game speaks,
// with the voice engine and the game's own tones and clicks. A player who
// has heard each question out answers it; the deck is the same every run.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "base/settings.h"
#include "bench.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "game/game.h"
#include "formats/cp1250.h"
#include "voices/speechaudio.h"
#include "ui/ui.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "dialogs/voicedialog.h"

namespace {

constexpr int hands = 8;

struct {
  std::atomic<std::int64_t> answeredat{0};  // the answer key, 0 when none is timed
  std::atomic<std::int64_t> firstsample{0};  // the first sample after it
} gametimes;

void recordgamemoment(speechmoment moment, std::int64_t ns) {
  if (moment != speechmoment::firstsample) return;
  const auto at = gametimes.answeredat.load();
  std::int64_t none = 0;
  if (at != 0 && ns >= at) gametimes.firstsample.compare_exchange_strong(none, ns);
}

// Plays the user: a question is answered once it has been printed and
// spoken and the game has gone to sleep waiting for the key.
struct benchplayer {
  bool asked = false;  // the last line written is a question not yet answered
  int cardquestions = 0, continuequestions = 0;
  std::string question;
  std::vector<double> latencies_ms;

  void collect() {
    const auto at = gametimes.answeredat.load(), first = gametimes.firstsample.load();
    if (at != 0 && first >= at) latencies_ms.push_back(double(first - at) / 1e6);
    gametimes.firstsample.store(0);
    gametimes.answeredat.store(0);
  }
  // The line just written: the cursor's, or the one above after a line break.
  void onscreen() {
    int row = consolestate.screencursor.getrow();
    if (consolestate.screencursor.getcolumn() == 0 && row > 0) --row;
    const auto& line = consolestate.screenlines[std::size_t(row)];
    const std::string text = cp1250toutf8(line.substr(0, line.find_last_not_of(' ') + 1));
    asked = false;
    for (const std::string q : {"Chceš ještě kartu?", "Chceš pokračovat?"})
      if (text.size() >= q.size() && text.compare(text.size() - q.size(), std::string::npos, q) == 0) {
        asked = true;
        question = q;
      }
  }
  void answerifasked() {
    if (!asked || speechstate.sapi4speaking || !consolestate.pendinginput.empty()) return;
    asked = false;
    std::string answer;
    if (question == "Chceš pokračovat?")
      answer = ++continuequestions < hands ? "a" : "n";
    else
      answer = (++cardquestions % 2) ? "a" : "n";
    QMetaObject::invokeMethod(qApp, [this, answer] {
      collect();
      gametimes.answeredat.store(speechclockns());
      consolestate.pendinginput = answer;
    }, Qt::QueuedConnection);
  }
};

}  // namespace

namespace {

// Plays hands of the game with the voice engine; the latencies in ms, or
// why there are none.
std::vector<double> playgame(bool sounds, std::string& failure) {
  settingsstate.zelkrasounds = sounds;
  benchplayer player;
  setspeechtrace(recordgamemoment);
  screenchanged = [&player] { player.onscreen(); };
  consoleinput.showinputdialog = [](std::string& line) {
    line = "1";
    return true;
  };
  rndsource.clock = [] { return 20261217u; };
  auto waiting = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                  [&player] { player.answerifasked(); });
  try {
    clearscreen();
    resetconsole();
    rungame();
    player.collect();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  QObject::disconnect(waiting);
  setspeechtrace(nullptr);
  screenchanged = nullptr;
  consoleinput.reset();
  rndsource.reset();
  if (failure.empty() && player.latencies_ms.empty()) failure = "nothing measured";
  return player.latencies_ms;
}

void row(benchtable& table, const std::string& what, std::vector<double> v, const std::string& failure) {
  if (!failure.empty()) {
    table.push_back({what, "failed: " + failure, "", false});
    return;
  }
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))]; };
  char buf[96];
  std::snprintf(buf, sizeof buf, "median %.2f ms, p95 %.2f ms, max %.2f ms (n=%zu)", at(0.5), at(0.95), v.back(),
                v.size());
  table.push_back({what, buf, "", true});
}

}  // namespace

void benchgame(benchtable& table) {
  const std::string what = "game: answer key -> first sample of its next spoken line";
  settingsstate.sapi5 = false;
  settingsstate.voiceallowed = true;
  speechstate.makevoiceenumerator = createespeakvoices;
  sapi4startup();
  if (!voiceenumeratorexists()) {
    table.push_back({what, "espeak-ng not available", "", false});
    return;
  }
  if (voicedialog == nullptr) createvoicedialog();
  fillvoicelist();
  selectvoice();
  // The fastest speed the voice takes, so that the row measures the game's
  // own pace more than the length of its lines.
  if (speechstate.ttsattributes)
    if (auto speed = proberange(*speechstate.ttsattributes, voiceattribute::speed))
      speechstate.ttsattributes->speedset(speed->maximum);
  std::string failure;
  auto heard = playgame(true, failure);
  row(table, what + " (the game's tones and clicks between)", heard, failure);
  failure.clear();
  auto spoken = playgame(false, failure);
  row(table, what + " (device sounds off)", spoken, failure);
  settingsstate.zelkrasounds = true;
}
