// SOUND and speech heard the way a desktop user hears them: through a sound
// server. A private PulseAudio whose only sink is a null sink; its monitor is
// recorded, and what arrived is compared with what the sound layer sent.
//
// OpenAL Soft decides at its first call which outputs exist, so this program
// starts the server before any sound call and asks for OpenAL's pulse output.
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <cmath>
#include <filesystem>

#include "base/settings.h"
#include "sound/sound.h"
#include "platform/sounddevice.h"
#include "platform/ui.h"
#include "platform/voiceengine.h"
#include "soundprobe.h"
#include "soundserver.h"
#include "support/testsupport.h"
#include "toneanalysis.h"

namespace {

namespace fs = std::filesystem;
constexpr int rate_hz = soundserver::rate_hz;
constexpr float quiet = 0.002f;  // the sink is silent between sounds: digital zero

pid_t server = 0;
std::string serverfolder;

void pause_ms(int ms) {
  bool waiting = true;
  QTimer::singleShot(ms, [&] { waiting = false; });
  waitwhile(waiting);
}

// Waits in the event loop until done() or a generous bound, so a fault
// fails the test instead of hanging it.
bool waitfor(const std::function<bool()>& done, int bound_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
  while (!done() && std::chrono::steady_clock::now() < end) pause_ms(20);
  return done();
}

struct speaker : voicenotifysink {
  bool speaking = false;
  void audiostart() override { speaking = true; }
  void audiostop() override { speaking = false; }
};

// The voice engine's Czech voice on the sound device, spoken to the end.
class voice {
 public:
  voice() {
    voices = createespeakvoices();
    if (!voices) return;
    engine = voices->select(voices->modes().front());
    engine->registersink(&sink);
  }
  ~voice() {
    if (engine) engine->unregistersink();
  }
  bool speak(const std::string& text) {
    if (!engine) return false;
    sink.speaking = true;  // until the engine's end of audio
    engine->textdata(text);
    return waitfor([this] { return !sink.speaking; }, 30000);
  }

 private:
  std::unique_ptr<voiceenumerator> voices;
  std::unique_ptr<voiceengine> engine;
  speaker sink;
};

// Everything of a sound the layer sent arrived, unchanged but for one gain:
// nothing dropped, doubled or inserted on the way (a server that underruns
// inserts silence and shifts the rest).
::testing::AssertionResult arrivedwhole(const std::vector<float>& sent, const std::vector<float>& heard) {
  const double share = toneanalysis::unexplained(sent, heard, quiet);
  if (share > 1e-3)
    return ::testing::AssertionFailure() << share * 100 << " % of the heard sound is not what was sent";
  return ::testing::AssertionSuccess();
}

// The recording cut into the stretches between the pauses of a test.
std::vector<std::vector<float>> sections(const std::vector<float>& x, double pause_ms) {
  std::vector<std::vector<float>> out;
  for (const auto& s : toneanalysis::sounds(x, rate_hz, quiet * 0.25f, pause_ms)) {
    const long from = std::max(0L, long(s.start_ms * rate_hz / 1000) - rate_hz / 100);
    const long to = std::min(long(x.size()), long(s.end_ms * rate_hz / 1000) + rate_hz / 100);
    out.emplace_back(x.begin() + from, x.begin() + to);
  }
  return out;
}

std::vector<double> pitches(const std::vector<float>& x) {
  std::vector<double> out;
  for (const auto& s : toneanalysis::sounds(x, rate_hz, quiet * 0.25f))
    for (const auto& t : s.tones) out.push_back(t.frequency_hz);
  return out;
}

int breaks(const std::vector<float>& x) {
  int n = 0;
  for (const auto& s : toneanalysis::sounds(x, rate_hz, quiet * 0.25f)) n += s.breaks;
  return n;
}

void expectpitches(const std::vector<double>& heard, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(heard.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(heard[i], expected[i], expected[i] * 0.01) << what << ", tone " << i;
}

class SoundServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    serverfolder = fs::path(testsupport::workdir()).parent_path().string() + "/pulse";
    ::setenv("ALSOFT_DRIVERS", "pulse", 1);
    server = soundserver::start(serverfolder);
  }
  static void TearDownTestSuite() {
    freesoundobjects();
    soundserver::stop(server);
  }
  void SetUp() override {
    ASSERT_NE(server, 0) << "the private PulseAudio server did not start (is pulseaudio installed?)";
    testsupport::freshworkdir();
    fs::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    // The main window's timer, which a key stops.
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] { TimerTimer(); });
    soundtimer = &timer;
    ASSERT_TRUE(recorder.start()) << "parec recorded nothing";
    opensounddevice();
    loadwavebank();
    sounddevice::tap(true);
  }
  void TearDown() override {
    soundtimer = nullptr;
    sounddevice::tap(false);
    recorder.stop();
    freesoundobjects();
  }
  // What the layer sent since the last call, and a pause after it.
  std::vector<float> sent(int then_ms = 300) {
    pause_ms(then_ms);
    return sounddevice::takecapture();
  }

  soundserver::recorder recorder;
  QTimer timer;
};

TEST_F(SoundServer, TonesChordsAndSpeechArriveWholeAndInOrder) {
  const int pairs = 3;
  std::vector<std::vector<float>> sentsections;
  for (int i = 0; i < pairs; ++i) {
    // The engine switch's pair of tones.
    playtones({400}, 50, 3);
    playtones({600}, 50, 3);
    sentsections.push_back(sent());
  }
  std::vector<double> sweep;
  for (int f = 1600; f >= 600; f -= 50) {
    playtones({double(f)}, 10, 1);
    sweep.push_back(f);
  }
  sentsections.push_back(sent());
  playtones({263, 328, 391}, 300, 3);
  sentsections.push_back(sent());
  voice czech;
  ASSERT_TRUE(czech.speak(testsupport::cp("Máš dvacet jedna a bank prohrál.")));
  sentsections.push_back(sent(600));

  const auto heard = sections(recorder.stop(), 200);
  ASSERT_EQ(heard.size(), sentsections.size()) << "every pause parts two sounds";
  for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_TRUE(arrivedwhole(sentsections[i], heard[i])) << "sound " << i;

  for (int i = 0; i < pairs; ++i) {
    expectpitches(pitches(heard[i]), {400, 600}, "pair");
    EXPECT_EQ(breaks(heard[i]), 0) << "pair " << i;
  }
  expectpitches(pitches(heard[pairs]), sweep, "sweep");
  EXPECT_EQ(breaks(heard[pairs]), 0) << "sweep";

  // The chord: its three tones from start to end, and no quiet stretch in it.
  const auto& chord = heard[pairs + 1];
  const long from = toneanalysis::onset(chord, quiet);
  long to = long(chord.size());
  while (to > from && std::abs(chord[to - 1]) < quiet) --to;
  EXPECT_NEAR(double(to - from) / rate_hz, 0.3, 0.05);
  const std::vector<float> whole(chord.begin() + from, chord.begin() + to);
  for (double f : {263.0, 328.0, 391.0})
    EXPECT_GT(soundprobe::power(whole, f, rate_hz), 100 * soundprobe::power(whole, 295, rate_hz)) << f << " Hz";
  const long window = rate_hz / 200;
  for (long n = from; n + window <= to; n += window) {
    std::vector<float> w(chord.begin() + n, chord.begin() + n + window);
    EXPECT_GT(soundprobe::rms(w), 0.5 * soundprobe::rms(whole)) << "quiet at sample " << n - from;
  }
}

TEST_F(SoundServer, SpeechRightAfterASoundFollowsItsTone) {
  // A capital letter's echo: its tone, then its name at once. The SOUND's
  // wait ends ahead of its tone's end; the speech must not start inside it.
  voice czech;
  playtones({2000}, 20, 1);
  ASSERT_TRUE(czech.speak(testsupport::cp("velké a")));
  const auto echo = sent();
  // The tone's periods, from its first: all forty of them clean.
  const int rate = sounddevice::rate_hz();
  const long from = toneanalysis::onset(echo, quiet);
  ASSERT_GE(from, 0);
  std::vector<double> crossings;
  for (long n = from + 1; n < long(echo.size()) && crossings.size() < 60; ++n)
    if (echo[n - 1] < 0 && echo[n] >= 0) crossings.push_back(double(n - 1) + echo[n - 1] / (echo[n - 1] - echo[n]));
  int clean = 0;
  while (clean + 1 < int(crossings.size()) &&
         std::abs(rate / (crossings[clean + 1] - crossings[clean]) - 2000) < 20)
    ++clean;
  EXPECT_GE(clean, 38) << "speech sounded inside the tone";
  const long toneend = from + rate / 50;
  ASSERT_LT(toneend, long(echo.size()));
  EXPECT_GT(soundprobe::rms({echo.begin() + toneend, echo.end()}), 0.01) << "no speech after the tone";
  EXPECT_TRUE(arrivedwhole(echo, sections(recorder.stop(), 200).at(0)));
}

TEST_F(SoundServer, KeyEndsAChordAtOnceAndTheNextSoundsPlay) {
  // What the main window's key handler does while a SOUND waits.
  QTimer::singleShot(300, [] {
    soundwaiting = false;
    soundtimer->stop();
  });
  playtones({263, 328, 391}, 2000, 3);
  auto cut = sent();
  playtones({400}, 50, 3);
  playtones({600}, 50, 3);
  auto pair = sent();
  const auto heard = sections(recorder.stop(), 200);
  ASSERT_EQ(heard.size(), 2u);
  const long from = toneanalysis::onset(heard[0], quiet);
  long to = long(heard[0].size());
  while (to > from && std::abs(heard[0][to - 1]) < quiet) --to;
  EXPECT_LT(double(to - from) / rate_hz, 1.0) << "the chord went on after the key";
  EXPECT_TRUE(arrivedwhole(pair, heard[1]));
  expectpitches(pitches(heard[1]), {400, 600}, "pair after the key");
}

TEST_F(SoundServer, ServerKilledAndRestartedMidSound) {
  playtones({400}, 50, 3);
  // Killed while a SOUND waits: the SOUND still takes its time, speech
  // still ends, nothing hangs and nothing asks the user anything.
  QTimer::singleShot(300, [] { soundserver::stop(server); });
  const auto before = std::chrono::steady_clock::now();
  playtones({1000}, 1500, 1);
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_FALSE(soundwaiting);
  EXPECT_GE(waited, std::chrono::milliseconds(1000)) << "the SOUND returned long before its time";
  recorder.stop();
  voice czech;
  EXPECT_TRUE(czech.speak(testsupport::cp("Nikdo neslyší.")));
  playtones({600}, 50, 3);
  playbeep();
  EXPECT_TRUE(testsupport::messages.empty());

  server = soundserver::start(serverfolder);
  ASSERT_NE(server, 0);
  ASSERT_TRUE(recorder.start());
  ASSERT_TRUE(waitfor([] { return sounddevice::connected(); }, 10000)) << "the output did not come back";
  sounddevice::takecapture();
  playtones({400}, 50, 3);
  playtones({600}, 50, 3);
  // A new server's idle sink may take a second to start a new stream.
  auto pair = sent(1500);
  ASSERT_TRUE(czech.speak(testsupport::cp("Zvuk je zpátky.")));
  auto sentence = sent(600);
  const auto heard = sections(recorder.stop(), 200);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_TRUE(arrivedwhole(pair, heard[0]));
  expectpitches(pitches(heard[0]), {400, 600}, "pair after the return");
  EXPECT_TRUE(arrivedwhole(sentence, heard[1]));
  EXPECT_TRUE(testsupport::messages.empty());
}

}  // namespace
