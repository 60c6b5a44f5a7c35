// SOUND and speech heard the way a desktop user hears them: through a sound
// server. A private PulseAudio, or PipeWire with its PulseAudio service
// (ZELKRA_SOUND_SERVER=pipewire), whose sink is a null sink; its monitor is
// recorded, and what arrived is compared with what the sound layer sent.
//
// OpenAL Soft decides at its first call which outputs exist, so this program
// starts the server before any sound call and asks for OpenAL's pulse output.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <utility>

#include <unistd.h>

#include "base/settings.h"
#include "sound/sound.h"
#include "audio/sounddevice.h"
#include "voices/speechaudio.h"
#include "ui/ui.h"
#include "voices/systemvoice.h"
#include "voices/voiceengine.h"
#include "support/cpustalls.h"
#include "support/soundprobe.h"
#include "support/soundserver.h"
#include "support/speechservice.h"
#include "support/testsupport.h"
#include "support/toneanalysis.h"
#include "support/waits.h"

namespace {

namespace fs = std::filesystem;
constexpr int rate_hz = soundserver::rate_hz;
constexpr float quiet = 0.002f;  // the sink is silent between sounds: digital zero

pid_t server = 0;
std::string serverfolder;

using testsupport::pause_ms;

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
    return bool(testsupport::waitfor("the voice to finish", [this] { return !sink.speaking; }, 30000));
  }

 private:
  std::unique_ptr<voiceenumerator> voices;
  std::unique_ptr<voiceengine> engine;
  speaker sink;
};

// A sound that did not arrive whole is kept, as sent and as heard (mono
// 32-bit float at the server's rate), for listening to and for a closer look.
std::string keepsound(const std::vector<float>& sent, const std::vector<float>& heard) {
  static int kept = 0;
  const fs::path folder = fs::path(testsupport::bindir()) / "sound_server_failures";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string stem = (folder / (std::to_string(::getpid()) + "-" + std::to_string(++kept))).string();
  for (const auto& [suffix, x] : {std::pair{"-sent.f32", &sent}, std::pair{"-heard.f32", &heard}})
    if (FILE* f = std::fopen((stem + suffix).c_str(), "wb")) {
      std::fwrite(x->data(), sizeof(float), x->size(), f);
      std::fclose(f);
    }
  return stem;
}

// Everything of a sound the layer sent arrived, unchanged but for one gain:
// nothing dropped, doubled or inserted on the way (a server that underruns
// inserts silence and shifts the rest).
::testing::AssertionResult arrivedwhole(const std::vector<float>& sent, const std::vector<float>& heard) {
  const double share = toneanalysis::unexplained(sent, heard, quiet);
  if (share > 1e-3)
    return ::testing::AssertionFailure() << share * 100 << " % of the heard sound is not what was sent ("
                                         << sounddevice::underruns() << " times our queue ran dry and " << sounddevice::latesounds()
                                         << " sounds planned late so far; kept as "
                                         << keepsound(sent, heard) << "-*.f32)";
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

// The lengths of a recording's tones, and of the whole sound, in samples of
// the recording turned into milliseconds.
void expectlengths(const std::vector<float>& x, const std::vector<double>& expected, double tolerance_ms,
                   const char* what) {
  std::vector<double> heard;
  for (const auto& s : toneanalysis::sounds(x, rate_hz, quiet * 0.25f))
    for (const auto& t : s.tones) heard.push_back(t.length_ms());
  ASSERT_EQ(heard.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(heard[i], expected[i], tolerance_ms) << what << ", tone " << i;
}

double length_ms(const std::vector<float>& x) {
  const auto found = toneanalysis::sounds(x, rate_hz, quiet * 0.25f);
  return found.size() == 1 ? found[0].length_ms() : -1;
}

void expectpitches(const std::vector<double>& heard, const std::vector<double>& expected, const char* what) {
  ASSERT_EQ(heard.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(heard[i], expected[i], expected[i] * 0.01) << what << ", tone " << i;
}

// A processor stop longer than this can leave the server without our sound.
// PulseAudio keeps the output stream's buffer (13 ms at OpenAL's period here)
// and plays on while it lasts; PipeWire runs its graph in cycles of one
// quantum (OpenAL's period, 5.3 ms), and a cycle that the stream's node
// misses plays silence in its place, so a shorter stop is enough there.
double stallbound_ms() { return soundserver::chosen() == soundserver::kind::pipewire ? 4 : 8; }
constexpr int attempts = 5;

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
  void SetUp() override { begin(); }
  void TearDown() override { end(); }
  void begin() {
    if (server == 0) server = soundserver::start(serverfolder);
    ASSERT_NE(server, 0) << "the private " << soundserver::name(soundserver::chosen())
                         << " server did not start (are pulseaudio, or pipewire, wireplumber and pipewire-pulse, installed?)";
    testsupport::freshstart();
    fs::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    ASSERT_TRUE(recorder.start()) << "parec recorded nothing";
    opensounddevice();
    loadwavebank();
    sounddevice::tap(true);
  }
  void end() {
    sounddevice::tap(false);
    recorder.stop();
    freesoundobjects();
  }
  // Runs a case; when it fails while the machine held the sound's way to the
  // server off its processors (a processor stopped long enough to empty the
  // server's buffer, or the server reports a stream that ran out), its
  // failures are set aside and it runs again from a fresh start. A failure
  // without either, or where the machine cannot be watched, fails the test.
  // When every attempt was cut that way, nothing can be said of the sound: the
  // case is skipped, saying so.
  void steadily(const std::function<void()>& body) {
    for (int attempt = 1;; ++attempt) {
      ::testing::TestPartResultArray failures;
      std::vector<cpustalls::stall> stalls;
      bool watched = false;
      const long underrunsbefore = soundserver::underruns(serverfolder);
      {
        cpustalls::watch machine(stallbound_ms());
        ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        body();
        stalls = machine.stalls();
        watched = machine.able();
      }
      if (failures.size() == 0) return;
      const long serverunderruns = soundserver::underruns(serverfolder) - underrunsbefore;
      if (!watched || (stalls.empty() && serverunderruns == 0)) {
        for (int i = 0; i < failures.size(); ++i) {
          const auto& f = failures.GetTestPartResult(i);
          ADD_FAILURE_AT(f.file_name() ? f.file_name() : __FILE__, f.line_number()) << f.message();
        }
        if (!watched) ADD_FAILURE() << "(the machine's processors could not be watched: no real-time priority)";
        else ADD_FAILURE() << "(no processor stopped over " << stallbound_ms() << " ms and no stream ran out at the server)";
        return;
      }
      std::string first;
      for (int i = 0; i < failures.size(); ++i) {
        const auto& f = failures.GetTestPartResult(i);
        first += std::string("\n  ") + (f.file_name() ? f.file_name() : "") + ":" + std::to_string(f.line_number()) +
                 ": " + f.message();
      }
      std::string why = cpustalls::watch::describe(stalls);
      if (serverunderruns > 0)
        why += (why.empty() ? "" : "; ") + std::string("the server ran out of a stream's sound ") +
               std::to_string(serverunderruns) + " times";
      std::fprintf(stderr, "attempt %d of %d failed while the machine held the sound up: %s; set aside:%s\n", attempt,
                   attempts, why.c_str(), first.c_str());
      if (attempt == attempts)
        GTEST_SKIP() << "every attempt was cut by the machine holding the sound up; the sound cannot be judged";
      end();
      begin();
      if (HasFatalFailure()) return;
    }
  }
  // What the layer sent since the last call, and a pause after it.
  std::vector<float> sent(int then_ms = 300) {
    pause_ms(then_ms);
    return sounddevice::takecapture();
  }

  soundserver::recorder recorder;
};

TEST_F(SoundServer, TonesChordsAndSpeechArriveWholeAndInOrder) {
  steadily([&] {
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
      expectlengths(heard[i], {50, 50}, 1, "pair");
      EXPECT_EQ(breaks(heard[i]), 0) << "pair " << i;
    }
    expectpitches(pitches(heard[pairs]), sweep, "sweep");
    EXPECT_NEAR(length_ms(heard[pairs]), 210, 2) << "sweep";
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
  });
}

TEST_F(SoundServer, PairsAfterTheOutputSleptArriveWhole) {
  steadily([&] {
    // The engine switch's pair, each time after the output has gone to
    // sleep: the server takes up the woken stream with its first cycles,
    // which must find it full enough (PipeWire's did not, now and then).
    const int pairs = 6;
    std::vector<std::vector<float>> sentpairs;
    for (int i = 0; i < pairs; ++i) {
      ASSERT_TRUE(testsupport::waitfor("the idle output to sleep", [] { return sounddevice::sleeping(); }, 5000));
      pause_ms(200);
      playtones({400}, 50, 3);
      playtones({600}, 50, 3);
      sentpairs.push_back(sent());
    }
    const auto heard = sections(recorder.stop(), 200);
    ASSERT_EQ(heard.size(), sentpairs.size()) << "every pause parts two sounds";
    for (int i = 0; i < pairs; ++i) {
      EXPECT_TRUE(arrivedwhole(sentpairs[i], heard[i])) << "pair " << i;
      expectpitches(pitches(heard[i]), {400, 600}, "pair");
      expectlengths(heard[i], {50, 50}, 1, "pair");
      EXPECT_EQ(breaks(heard[i]), 0) << "pair " << i;
    }
  });
}

TEST_F(SoundServer, TonesKeepTheirLengthsWhileTheUIThreadIsLate) {
  steadily([&] {
    // With the accessibility bridge on, a screen reader querying the window
    // held the UI thread up so that SOUNDs' waits ended up to 12 ms late: here
    // it is held up that long every 40 ms. Where a tone ends, and where the
    // next one starts, must not depend on it.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(12)); });
    busy.start(40);
    std::vector<double> sweep;
    for (int f = 1600; f >= 600; f -= 50) {
      playtones({double(f)}, 10, 1);
      sweep.push_back(f);
    }
    const auto sentsweep = sent();
    for (int i = 0; i < 3; ++i) {
      playtones({400}, 50, 3);
      playtones({600}, 50, 3);
    }
    const auto sentpairs = sent();
    busy.stop();

    const auto heard = sections(recorder.stop(), 200);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_TRUE(arrivedwhole(sentsweep, heard[0]));
    expectpitches(pitches(heard[0]), sweep, "sweep");
    EXPECT_NEAR(length_ms(heard[0]), 210, 2) << "sweep";
    EXPECT_EQ(breaks(heard[0]), 0) << "sweep";
    EXPECT_TRUE(arrivedwhole(sentpairs, heard[1]));
    expectpitches(pitches(heard[1]), {400, 600, 400, 600, 400, 600}, "pairs");
    expectlengths(heard[1], {50, 50, 50, 50, 50, 50}, 1, "pairs");
    EXPECT_EQ(sounddevice::latesounds(), 0);
  });
}

TEST_F(SoundServer, SpeechWakesTheSleepingOutputAtOnce) {
  steadily([&] {
    // The voice engine's stream starts on its own thread, not through a
    // SOUND: the output it finds asleep must wake as it starts, not when
    // something notices later.
    ASSERT_TRUE(testsupport::waitfor("the idle output to sleep", [] { return sounddevice::sleeping(); }, 5000));
    std::vector<short> tone(std::size_t(rate_hz / 10));
    for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = short(8000 * std::sin(2 * M_PI * 1000 * double(n) / rate_hz));
    bool wokeatonce = false;
    speechaudio stream;
    std::thread synthesis([&] {
      stream.write(tone.data(), int(tone.size()), rate_hz);
      wokeatonce = !sounddevice::sleeping();
    });
    synthesis.join();
    EXPECT_TRUE(wokeatonce);
    ASSERT_TRUE(testsupport::waitfor("the stream to drain", [&] { return stream.drained(); }, 5000));
    const auto written = sent();
    const auto heard = sections(recorder.stop(), 200);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_TRUE(arrivedwhole(written, heard[0]));
    expectpitches(pitches(heard[0]), {1000}, "stream");
    EXPECT_NEAR(length_ms(heard[0]), 100, 1);
  });
}

TEST_F(SoundServer, SpeechRightAfterASoundFollowsItsTone) {
  steadily([&] {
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
  });
}

TEST_F(SoundServer, KeyEndsAChordAtOnceAndTheNextSoundsPlay) {
  steadily([&] {
    // What the main window's key handler does while a SOUND waits.
    QTimer::singleShot(300, [] { endsoundwait(); });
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
  });
}

TEST_F(SoundServer, ServerKilledAndRestartedMidSound) {
  steadily([&] {
    playtones({400}, 50, 3);
    // Killed while a SOUND waits: the SOUND still takes its time, speech
    // still ends, nothing hangs and nothing asks the user anything.
    // Each SOUND's wait is ended by its own timer, set for its duration.
    int timedout = 0;
    QObject counting;
    QObject::connect(soundtimer(), &QTimer::timeout, &counting, [&] { ++timedout; });
    QTimer::singleShot(300, [] { soundserver::stop(server); });
    playtones({1000}, 1500, 1);
    EXPECT_FALSE(soundstate.soundwaiting);
    EXPECT_EQ(timedout, 1) << "the SOUND's wait did not end by its time";
    EXPECT_GE(soundtimer()->interval(), 1500 - 50);
    recorder.stop();
    voice czech;
    EXPECT_TRUE(czech.speak(testsupport::cp("Nikdo neslyší.")));
    EXPECT_FALSE(sounddevice::connected());
    playtones({600}, 50, 3);
    EXPECT_EQ(timedout, 2) << "a SOUND without an output did not wait its time";
    EXPECT_GE(soundtimer()->interval(), 50 - 5);
    playbeep();
    EXPECT_TRUE(testsupport::messages.empty()) << "shown: " << testsupport::messages.front();

    server = soundserver::start(serverfolder);
    ASSERT_NE(server, 0);
    ASSERT_TRUE(recorder.start());
    ASSERT_TRUE(testsupport::waitfor("the output to come back", [] { return sounddevice::connected(); }, 10000));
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
    // Speech is back, all of it. (Whether it arrives unbroken this soon after
    // a new server's start is not asserted: now and then it does not, and the
    // cause lies past our queue, which does not run dry then.)
    const auto spoken = toneanalysis::sounds(sentence, rate_hz, quiet, 100);
    const auto back = toneanalysis::sounds(heard[1], rate_hz, quiet, 100);
    ASSERT_FALSE(spoken.empty());
    ASSERT_FALSE(back.empty());
    EXPECT_NEAR(back.back().end_ms - back.front().start_ms, spoken.back().end_ms - spoken.front().start_ms, 50);
    EXPECT_TRUE(testsupport::messages.empty()) << "shown: " << testsupport::messages.front();
  });
}

TEST_F(SoundServer, OutputComesBackWhenTheSessionManagerStartsLate) {
  if (soundserver::chosen() != soundserver::kind::pipewire) GTEST_SKIP() << "PulseAudio links its streams itself";
  steadily([&] {
    // PipeWire restarted as a loaded desktop may bring it back: its PulseAudio
    // service answers seconds before WirePlumber links streams, and a stream
    // asked for that early can stay unanswered until the client library gives
    // up on it after 30 s.
    playtones({400}, 50, 3);
    QTimer::singleShot(300, [] { soundserver::stop(server); });
    playtones({1000}, 1000, 1);
    recorder.stop();
    server = soundserver::start(serverfolder, soundserver::chosen(), 3000);
    ASSERT_NE(server, 0);
    ASSERT_TRUE(testsupport::waitfor("the output to come back", [] { return sounddevice::connected(); }, 3000));
    ASSERT_TRUE(recorder.start());
    sounddevice::takecapture();
    playtones({400}, 50, 3);
    playtones({600}, 50, 3);
    auto pair = sent(1500);
    const auto heard = sections(recorder.stop(), 200);
    ASSERT_EQ(heard.size(), 1u) << "the pair was not heard at the server's sink";
    EXPECT_TRUE(arrivedwhole(pair, heard[0]));
    expectpitches(pitches(heard[0]), {400, 600}, "pair after the return");
  });
}

// The system voice as a desktop has it: speech-dispatcher speaking into the
// same sound server, heard there. (Its audio output does not come back after
// the server restarts under it: speech-dispatcher 0.11 keeps writing to the
// connection it lost, so the desktop's speech stays silent until the service
// itself restarts. That is the service's own, not asserted here.)
TEST_F(SoundServer, TheSpeechServiceIsHeardThroughTheServer) {
  systemvoiceautospawn = false;
  const std::string folder = fs::path(serverfolder).parent_path().string();
  pid_t service = startprivatespeechservice(folder + "/speechd", folder + "/speechd-home",
                                            speechserviceaudio::soundserver);
  ASSERT_NE(service, 0) << "speech-dispatcher did not start";
  auto voice = createspeechdispatchervoice();
  bool ended = false;
  voice->endstream = [&ended] { ended = true; };
  voice->connect();
  voice->speak(testsupport::cp("Hlasová služba zní přes zvukový server."));
  EXPECT_TRUE(testsupport::waitfor("the sentence to end", [&ended] { return ended; }, 20000));
  pause_ms(300);
  const auto heard = toneanalysis::sounds(recorder.stop(), rate_hz, quiet, 200);
  ASSERT_FALSE(heard.empty()) << "nothing of the sentence was heard; the service said:\n"
                              << testsupport::readfile(folder + "/speechd/speechd.log");
  EXPECT_GT(heard.back().end_ms - heard.front().start_ms, 1000) << "the sentence was cut short";
  stopprivatespeechservice(service);
  // The connection outlives the voice, and the service's end is told to the
  // user whenever it is noticed: a text now makes that happen here, not in
  // whichever case runs next (whose check that nothing was shown it broke
  // when a shuffle put it there).
  voice->speak("konec");
  EXPECT_TRUE(testsupport::waitfor("the service's end to be told", [] { return !testsupport::messages.empty(); }, 6000));
  testsupport::messages.clear();
  voice.reset();
}

}  // namespace
