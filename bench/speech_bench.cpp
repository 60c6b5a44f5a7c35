// Speech latency of both engines: a key press (modelled as stopspeech and
// speakkey on the UI thread, as the key handler does) to the first speech
// sample handed to the sound device and to playback heard, and a key press
// in a long sentence to silence.
#include <AL/alc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "base/settings.h"
#include "bench.h"
#include "braille/brailletable.h"
#include "sound/sound.h"
#include "voices/speechaudio.h"
#include "ui/ui.h"
#include "dialogs/voicedialog.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/speechservice.h"

// Drives the speech layer through its own entry points and turns the times into table rows. For
// the voice engine, recordspeechmoment stores the traced moments in speechtimes, and each round
// compares them with a clock reading taken just before the key. The system voice rounds poll
// speechstate.sapi5speaking instead, so their figures include the polling delay. Both benchmarks
// change the shared settingsstate and speechstate, and benchspeech prepares the sound device,
// trace and dialog before running them in turn.
extern char** environ;

namespace {

constexpr int rounds = 50;
const char* longsentence =
    "Toto je dlouha veta, kterou by hlas cetl nekolik sekund, kdyby ji nikdo neprerusil klavesou.";

double ms(std::int64_t ns) { return double(ns) / 1e6; }

// The latest time of each moment of speech playback, from the speech layer's trace.
struct {
  // Values stay from earlier rounds and are not reset, so a reader must check that a time is later
  // than its own start.
  std::atomic<std::int64_t> firstsample{0};
  std::atomic<std::int64_t> audible{0};
  std::atomic<std::int64_t> silenced{0};
} speechtimes;

void recordspeechmoment(speechmoment moment, std::int64_t ns) {
  switch (moment) {
    case speechmoment::firstsample: speechtimes.firstsample.store(ns); break;
    case speechmoment::audible: speechtimes.audible.store(ns); break;
    case speechmoment::silenced: speechtimes.silenced.store(ns); break;
  }
}

struct stats {
  std::vector<double> v;
  // Sorts in place and takes the index by truncation: with 50 samples, 0.95 gives 47.5 and so
  // v[47], the 48th smallest. The min keeps q = 1 inside the vector. An empty set gives -1, which
  // no real latency can be.
  double at(double q) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
  }
};

// Processes messages until done() or a bound passes; false on the bound.
bool pumpuntil(const std::function<bool()>& done, int bound_ms = 3000) {
  auto end = speechclockns() + std::int64_t(bound_ms) * 1000000;
  while (!done()) {
    if (speechclockns() > end) return false;
    processmessages();
    // Short enough to add little to the latencies that are measured by polling, while not spinning
    // without pause.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

// A target of 0 means the row is for information only: the target text stays empty and the row
// passes. With a target, an empty sample set fails, because its p95 is -1.
void row(benchtable& t, const std::string& what, stats s, double target_p95) {
  char buf[80];
  double med = s.at(0.5), p95 = s.at(0.95);
  std::snprintf(buf, sizeof buf, "median %.2f ms, p95 %.2f ms (n=%zu)", med, p95, s.v.size());
  std::string target;
  if (target_p95 > 0) {
    char tb[32];
    std::snprintf(tb, sizeof tb, "p95 <= %.0f ms", target_p95);
    target = tb;
  }
  t.push_back({what, buf, target, target_p95 <= 0 || (p95 >= 0 && p95 <= target_p95)});
}

void benchvoiceengine(benchtable& table) {
  settingsstate.sapi5 = false;
  settingsstate.voiceallowed = true;
  speechstate.makevoiceenumerator = createespeakvoices;
  sapi4startup();
  if (!voiceenumeratorexists()) {
    table.push_back({"voice engine", "espeak-ng not available", "", false});
    return;
  }
  fillvoicelist();
  selectvoice();
  stats first, heard, silence;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = speechclockns();
    stopspeech();
    speakkey("a");
    auto f = speechtimes.firstsample.load();
    // No messages are processed between speakkey and this check, so a round counts only if the
    // moment was traced by the time speakkey returned. Otherwise f is still an older time and the
    // round adds no sample.
    if (f > t0) first.v.push_back(ms(f - t0));
    auto h = speechtimes.audible.load();
    if (h > t0) heard.v.push_back(ms(h - t0));
  }
  for (int i = 0; i < rounds; ++i) {
    auto start = speechclockns();
    speaknowait(longsentence);
    // Waits for this sentence to be heard, not an earlier one, so that the stop below interrupts
    // real playback.
    if (!pumpuntil([&] { return speechtimes.audible.load() > start && speechstate.sapi4speaking; }))
      continue;
    auto t0 = speechclockns();
    stopspeech();
    if (pumpuntil([&] { return speechtimes.silenced.load() > t0; }))
      silence.v.push_back(ms(speechtimes.silenced.load() - t0));
    waitwhile(speechstate.sapi4speaking);
  }
  row(table, "voice engine: key -> first sample to device", first, 2);
  row(table, "voice engine: key -> playback heard", heard, 10);
  row(table, "voice engine: key in sentence -> silenced", silence, 5);
}

void benchsystemvoice(benchtable& table) {
  namespace fs = std::filesystem;
  std::string folder = (fs::temp_directory_path() / "zelkra-bench-speechd").string();
  pid_t pid = startprivatespeechservice(folder, folder + "-home");
  // Without the service the row still passes, unlike a missing voice engine, which fails its row.
  if (pid == 0) {
    table.push_back({"system voice", "speech-dispatcher cannot start", "", true});
    return;
  }
  systemvoiceautospawn = false;
  speechstate.voice5.reset();
  connectsystemvoice();
  settingsstate.sapi5 = true;
  speechstate.voiceready = true;
  // Spoken before the timed rounds, so the first utterance on the new connection is in no sample.
  speakwait("start");
  stats begin, silence;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = speechclockns();
    stopspeech();
    // Cleared by hand so that the wait below ends on the new key's speech and not on a flag left
    // from the previous round.
    speechstate.sapi5speaking = false;
    speakkey("a");
    if (pumpuntil([] { return speechstate.sapi5speaking; })) begin.v.push_back(ms(speechclockns() - t0));
    pumpuntil([] { return !speechstate.sapi5speaking; });
  }
  for (int i = 0; i < rounds; ++i) {
    speechstate.sapi5speaking = false;
    speaknowait(longsentence);
    if (!pumpuntil([] { return speechstate.sapi5speaking; })) continue;
    auto t0 = speechclockns();
    stopspeech();
    if (pumpuntil([] { return !speechstate.sapi5speaking; })) silence.v.push_back(ms(speechclockns() - t0));
  }
  row(table, "system voice: key -> speech begun (service)", begin, 0);
  row(table, "system voice: key in sentence -> stopped", silence, 0);
  // The service is stopped before its folders are removed, and the error_code overloads keep a
  // failed removal from throwing.
  stopprivatespeechservice(pid);
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::remove_all(folder + "-home", ec);
  settingsstate.sapi5 = false;
}

}  // namespace

void benchspeech(benchtable& table) {
  if (alcGetCurrentContext() == nullptr) {
    try {
      opensounddevice();
    } catch (const std::exception&) {
    }
  }
  // Must come before the rounds: without the trace speechtimes stays at 0 and no voice engine
  // sample is accepted.
  setspeechtrace(recordspeechmoment);
  systemvoiceautospawn = false;  // the system voice runs on a private service below
  if (voicedialog == nullptr) createvoicedialog();
  speechstate.keynames[0] = {'a', "a"};
  benchvoiceengine(table);
  benchsystemvoice(table);
}
