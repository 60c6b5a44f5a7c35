// SOUND, the beep and the clicks, heard on a loopback device: the tests
// measure the rendered samples.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <set>

#include "base/settings.h"
#include "sound/sound.h"
#include "audio/sounddevice.h"
#include "ui/ui.h"
#include "formats/wavefile.h"
#include "support/soundprobe.h"
#include "support/testsupport.h"
#include "support/waits.h"

namespace {

// These tests play sounds through playtones, playbeep and playclick and judge the result from
// rendered samples, not from what the calls report. The fixture puts its own timer into
// soundstate; when that fires inside a SOUND's wait, its handler records the playing waves and
// some rendered audio, then calls TimerTimer. A test therefore sets renderframes before playtones
// and reads playing, heard and interval_ms after it returns. The start-up tests run in child
// processes, because they exit or change the environment, and the last test uses the application's
// own device and timer.
constexpr int rate_hz = 48000;

// Asks the bank about a fixed list of names: snd10 to snd49 (tone number, then set digit), beep,
// and click1 to click16. A name the bank lacks is skipped, so this also works after the bank is
// cleared; a wave outside the list would go unseen.
std::set<std::string> playingwaves() {
  std::set<std::string> names;
  auto check = [&](const std::string& name) {
    if (wave* w = wavebank::find(name); w && w->playing()) names.insert(name);
  };
  for (int k = 1; k <= 4; ++k)
    for (int s = 0; s <= 9; ++s) check("snd" + std::to_string(k) + std::to_string(s));
  check("beep");
  for (int i = 1; i <= 16; ++i) check("click" + std::to_string(i));
  return names;
}

// A loopback device with the built bank, and a timer standing in for the
// main window's: when it ends a SOUND's wait, the test records what sounds
// at that moment.
class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    // copy_file throws if the target exists, so each test needs a working folder without a
    // sounds.dat. Having a copy also lets the damaged bank test overwrite it.
    std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
    sounddevice::openloopback(rate_hz);
    loadwavebank();
    timer = new QTimer();
    // Qt's default coarse timer may stray by up to 5 percent of its interval.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [this] {
      ++timeouts;
      interval_ms = timer->interval();
      // Must come before TimerTimer ends the wait: playtones returns with its waves stopped, so a
      // later look would find nothing playing and only silence.
      playing = playingwaves();
      // Only a loopback device can be rendered by hand. For a SOUND played after freesoundobjects
      // this is skipped, and heard keeps its earlier samples.
      if (sounddevice::isloopback()) heard = sounddevice::render(renderframes);
      TimerTimer();
    });
    // The module's own timer, if an earlier test made it, comes back after:
    // dropping it would leak it.
    owntimer = soundstate.soundtimer;
    soundstate.soundtimer = timer;
    soundstate.soundwaiting = false;
  }
  void TearDown() override {
    // The pointer goes back before the delete, so soundstate never holds a deleted timer.
    soundstate.soundtimer = owntimer;
    delete timer;
    freesoundobjects();
  }
  // What sounds once a SOUND has returned.
  std::vector<float> afterwards() { return sounddevice::render(4800); }

  QTimer* timer = nullptr;
  QTimer* owntimer = nullptr;
  // Frames rendered at each timeout; 4800 are 100 ms. Rendering does not follow the clock, so even
  // a 1 ms SOUND can yield seconds of samples.
  int renderframes = 4800;
  int timeouts = 0;
  int interval_ms = -1;
  std::set<std::string> playing;
  std::vector<float> heard;
};

TEST_F(Sound, ToneSoundsAtItsFrequency) {
  struct Case {
    double tone;
    double expected_hz;
  };
  // 0 plays at 128 samples per second, which is 2 Hz.
  for (const Case c : {Case{263, 263}, Case{1000, 1000}, Case{2000, 2000}, Case{263.9, 263}, Case{0, 2}}) {
    // Three seconds hold six cycles of 2 Hz; a quarter second already holds about 65 cycles of 263
    // Hz.
    renderframes = c.expected_hz < 10 ? 3 * rate_hz : rate_hz / 4;
    playtones({c.tone}, 1, 1);
    // The mixer steps through a wave in 1/4096ths of a sample, which puts
    // the slowest rates a little off.
    double tolerance = c.expected_hz < 10 ? 0.01 : 0.003;
    // At 263 Hz the tolerance is 0.79 Hz, so 263.9 played without dropping its fraction would
    // fail. For tone 0, 128 / 48000 of a sample is 10.92 mixer steps; taking 11 is 0.7 percent
    // high, inside the 1 percent allowed.
    EXPECT_NEAR(soundprobe::frequency_hz(heard, rate_hz), c.expected_hz, c.expected_hz * tolerance) << c.tone;
  }
}

TEST_F(Sound, ChordStartsTogetherAndStopsTogether) {
  const std::vector<double> tones{500, 700, 1100, 1300};
  // In 10 ms the four tones complete exactly 5, 7, 11 and 13 cycles, so their powers can be told
  // apart, and a tone starting late loses a visible share.
  renderframes = rate_hz / 100;  // the first 10 ms
  playtones(tones, 1, 1);
  EXPECT_EQ(playing, (std::set<std::string>{"snd11", "snd21", "snd31", "snd41"}));
  double strongest = 0, weakest = 1e9;
  for (double f : tones) {
    double p = soundprobe::power(heard, f, rate_hz);
    strongest = std::max(strongest, p);
    weakest = std::min(weakest, p);
  }
  EXPECT_GT(weakest, strongest * 0.5) << "every tone sounds from the first sample";
  EXPECT_TRUE(playingwaves().empty());
  EXPECT_LT(soundprobe::peak(afterwards()), 1e-4);
  EXPECT_FALSE(soundstate.soundwaiting);
}

// A set above 9 plays the remembered set and leaves it remembered, while the new duration is still
// stored: 12 after 3 plays set 3 and remembers 50 ms. A negative duration reuses the last one, and
// fractions are cut off.
TEST_F(Sound, WaveSetAndDurationFallBackToTheLastSound) {
  struct Case {
    const char* what;
    double priorduration, priorset;
    std::vector<double> tones;
    double duration, waveset;
    std::set<std::string> waves;
    int remembereduration;
    int rememberedset;
  };
  const Case cases[] = {
      {"set 12 after set 3", 100, 3, {400, 404, 406, 410}, 50, 12, {"snd13", "snd23", "snd33", "snd43"}, 50, 3},
      {"set 10 after set 5", 100, 5, {300, 450}, 50, 10, {"snd15", "snd25"}, 50, 5},
      {"set 9 is a set", 100, 3, {300}, 50, 9, {"snd19"}, 50, 9},
      {"fraction of a set", 100, 1, {300}, 50, 3.9, {"snd13"}, 50, 3},
      {"-1 ms after 100 ms", 100, 1, {1000}, -1, 1, {"snd11"}, 100, 1},
      {"fraction of a ms", 100, 1, {1000}, 20.9, 1, {"snd11"}, 20, 1},
  };
  for (const auto& c : cases) {
    // Gives each case its own remembered values, so none depends on the case before it. The second
    // SOUND's timeout then overwrites playing and interval_ms.
    playtones({1000}, c.priorduration, c.priorset);
    playtones(c.tones, c.duration, c.waveset);
    EXPECT_EQ(playing, c.waves) << c.what;
    EXPECT_EQ(soundstate.lastsoundduration, c.remembereduration) << c.what;
    EXPECT_EQ(soundstate.lastsoundset, c.rememberedset) << c.what;
    // A SOUND right after another may be a millisecond shorter, to keep
    // a run of tones on time.
    EXPECT_GE(interval_ms, c.remembereduration - 1) << c.what;
    EXPECT_LE(interval_ms, c.remembereduration) << c.what;
  }
}

TEST_F(Sound, DeviceSoundsOffPlaysNothingAndRemembersNothing) {
  playtones({1000}, 40, 3);
  settingsstate.zelkrasounds = false;
  // The first SOUND has already counted one timeout; from here on there must be none.
  timeouts = 0;
  playtones({1000}, 1000, 5);
  playtones({1000}, -1, 12);
  playbeep();
  playclick(3);
  EXPECT_EQ(timeouts, 0);
  EXPECT_FALSE(timer->isActive());
  EXPECT_FALSE(soundstate.soundwaiting);
  EXPECT_EQ(soundstate.lastsoundset, 3);
  EXPECT_EQ(soundstate.lastsoundduration, 40);
  sounddevice::takecapture();
  EXPECT_LT(soundprobe::peak(afterwards()), 1e-6);
}

TEST_F(Sound, VolumeIsAttenuationInHundredthsOfADecibel) {
  settingsstate.sndvolume = 0;
  playtones({1000}, 1, 1);
  const double full = soundprobe::rms(heard);
  // The later cases divide by this level, so a silent reference has to stop the test here.
  ASSERT_GT(full, 0.05);
  struct Case {
    int sndvolume;
    double gain;
  };
  // A stored volume above 0 must not play louder than full; -10000 and
  // below are silent.
  for (const Case c : {Case{-2000, 0.1}, Case{-600, 0.501}, Case{-6000, 0.001}, Case{5000, 1.0}, Case{-10000, 0},
                       Case{-30000, 0}}) {
    settingsstate.sndvolume = c.sndvolume;
    playtones({1000}, 1, 1);
    // Gain is 10 to the power of sndvolume / 2000: -600 gives 0.501. The relative tolerance is 0
    // for the silent cases, so the fixed 1.1e-5 gives them room; it lies just above the 1e-5 of
    // -100 dB.
    EXPECT_NEAR(soundprobe::rms(heard) / full, c.gain, c.gain * 0.03 + 1.1e-5) << c.sndvolume;
  }
}

// The five-tone case shows that all waves are looked up before one starts, since its first four
// exist. A negative set becomes part of the name and does not fall back as a negative duration
// does.
TEST_F(Sound, MissingWaveIsAnErrorAndStartsNothing) {
  struct Case {
    std::vector<double> tones;
    double waveset;
    const char* message;
  };
  const Case cases[] = {
      {{400, 500, 600, 700, 800}, 3, "Wave 'snd53' not found"},
      {{400}, -1, "Wave 'snd1-1' not found"},
  };
  for (const auto& c : cases) {
    try {
      playtones(c.tones, 1000, c.waveset);
      ADD_FAILURE() << c.message << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_FALSE(soundstate.soundwaiting) << c.message;
    EXPECT_TRUE(playingwaves().empty()) << c.message;
    EXPECT_FALSE(timer->isActive()) << c.message;
  }
  EXPECT_THROW(
      try { playclick(17); } catch (const std::runtime_error& e) {
        // Checks the text, then rethrows so that the surrounding EXPECT_THROW still sees the
        // exception.
        EXPECT_STREQ(e.what(), "Wave 'click17' not found");
        throw;
      },
      std::runtime_error);
  // The fraction is dropped, which asks for click 0.
  EXPECT_THROW(playclick(0.9), std::runtime_error);
}

TEST_F(Sound, BeepAndClickPlayTheirWaveToTheEnd) {
  sounddevice::takecapture();
  playbeep();
  auto beep = sounddevice::takecapture();
  const wave* b = wavebank::find("beep");
  // Converts the wave's length from its own rate to device frames: 1000 frames at 24000 Hz would
  // become 2000. The capture must be at least that long, which shows that playbeep returns only
  // after the whole wave.
  const double beepframes = double(b->frames()) * rate_hz / b->samplerate_hz();
  EXPECT_GE(double(beep.size()), beepframes);
  EXPECT_GT(soundprobe::power(beep, 880, rate_hz), 100 * soundprobe::power(beep, 500, rate_hz));
  EXPECT_FALSE(wavebank::find("beep")->playing());

  // click 2.9 is click2, which rings at 480 Hz; click3 rings at 576 Hz.
  playclick(2.9);
  auto click = sounddevice::takecapture();
  EXPECT_GT(soundprobe::power(click, 480, rate_hz), 2 * soundprobe::power(click, 576, rate_hz));
  EXPECT_LT(soundprobe::peak(afterwards()), 1e-4);
}

TEST_F(Sound, KeyEndsTheWaitAndTheChordStops) {
  // What the main window's key handler does while a SOUND waits.
  QTimer::singleShot(5, [] {
    soundstate.soundwaiting = false;
    soundstate.soundtimer->stop();
  });
  playtones({263, 328, 391}, 60000, 3);
  EXPECT_EQ(timeouts, 0);
  EXPECT_TRUE(playingwaves().empty());
  EXPECT_LT(soundprobe::peak(afterwards()), 1e-4);
}

TEST_F(Sound, SoundStartedDuringAnotherEndsBothAndEachStopsItsOwn) {
  std::set<std::string> duringinner;
  // The inner SOUND restarts the shared timer with about 5 ms in place of the outer 60000, so a
  // single timeout ends both waits, with both waves still playing at that moment.
  QTimer::singleShot(2, [&] { playtones({600}, 5, 5); });
  playtones({400}, 60000, 3);
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(playing, (std::set<std::string>{"snd13", "snd15"}));
  EXPECT_TRUE(playingwaves().empty());
}

TEST_F(Sound, WithoutDeviceOrBankSoundsAreSilentNotErrors) {
  // With no bank at all a wave that cannot be found is silence, whereas a loaded bank lacking the
  // name throws.
  wavebank::clear();
  EXPECT_NO_THROW(playtones({1000}, 1, 1));
  EXPECT_EQ(timeouts, 1) << "the SOUND still takes its time";
  EXPECT_NO_THROW(playbeep());
  // TearDown calls this again, so it must accept having nothing left to free.
  freesoundobjects();
  EXPECT_NO_THROW(playtones({1000}, 1, 1));
  EXPECT_NO_THROW(playclick(1));
  EXPECT_FALSE(soundstate.soundwaiting);
}

TEST_F(Sound, DamagedBankIsAClearError) {
  std::string bytes = testsupport::readfile("sounds.dat");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"truncated", bytes.substr(0, bytes.size() / 2)},
      {"a sample changed", bytes.substr(0, 400) + char(bytes[400] ^ 1) + bytes.substr(401)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    testsupport::writefile("sounds.dat", c.bytes);
    try {
      loadwavebank();
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("sounds.dat is damaged"), std::string::npos) << c.what << ": " << e.what();
    }
    // SetUp had loaded a good bank; a failed load must not leave that one in use.
    EXPECT_FALSE(wavebank::loaded()) << c.what;
  }
}

TEST(SoundStartup, MissingBankEndsTheApplicationAfterItsMessage) {
  // The hook and the setting change only in the child. The closing $ makes the message the last
  // output, so the test fails if loadwavebank returns and "went on" is printed.
  EXPECT_EXIT(
      {
        settingsstate.langbase = 2000;
        messageboxhook = [](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); };
        loadwavebank();
        std::fprintf(stderr, "went on\n");
      },
      ::testing::ExitedWithCode(0), "message: Can't find the file sounds.dat\n$");
}

TEST(SoundStartup, NoSoundDeviceIsAClearError) {
  EXPECT_EXIT(
      {
        ::setenv("ALSOFT_DRIVERS", "nosuchoutput", 1);
        try {
          // OpenAL Soft chooses its outputs at its first call, so the variable has to be set
          // before this, in a process of its own. Returning without an error leads to exit code 1.
          opensounddevice();
        } catch (const std::runtime_error& e) {
          std::fprintf(stderr, "error: %s\n", e.what());
          std::exit(0);
        }
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "error: No sound output device could be opened");
}

TEST(SoundStartup, AUsersOwnOpenALPeriodWins) {
  // Our settings give the output a short period (a queue of a few tens of
  // milliseconds follows from it); a period the user set is kept.
  EXPECT_EXIT(
      {
        ::unsetenv("ALSOFT_CONF");
        testsupport::writefile(std::string(std::getenv("HOME")) + "/.alsoftrc",
                               "# mine\n[general]\nperiod_size = 4096\n");
        opensounddevice();
        std::fprintf(stderr, "queue %s\n", sounddevice::queue_ms() > 200 ? "long" : "short");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "queue long");
  // A second child, as OpenAL Soft reads its configuration once per process. The file written by
  // the first child outlives it and has to be removed. At 48000 Hz a period of 4096 frames is
  // about 85 ms, so three of them already pass the 200 ms limit.
  EXPECT_EXIT(
      {
        ::unsetenv("ALSOFT_CONF");
        std::remove((std::string(std::getenv("HOME")) + "/.alsoftrc").c_str());
        opensounddevice();
        std::fprintf(stderr, "queue %s\n", sounddevice::queue_ms() > 200 ? "long" : "short");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "queue short");
}

// The real-time device the application opens (null output in tests).
TEST(SoundDevice, PlaysOnTheDefaultDeviceAndSleepsWhenIdle) {
  std::filesystem::copy_file(testsupport::bindir() + "/sounds.dat", "sounds.dat");
  opensounddevice();
  loadwavebank();
  EXPECT_TRUE(sounddevice::sleeping()) << "nothing plays yet";
  playtones({1000, 1500}, 20, 3);
  // The device stays awake for a while after a sound, so this holds right after playtones returns;
  // falling asleep is waited for below.
  EXPECT_FALSE(sounddevice::sleeping());
  playbeep();
  playclick(16);
  EXPECT_FALSE(wavebank::find("beep")->playing());
  EXPECT_TRUE(testsupport::waitfor("the idle device to sleep", [] { return sounddevice::sleeping(); }, 5000));
  // A hold wakes the device though nothing plays, and it may sleep again only after the release.
  sounddevice::hold();
  EXPECT_FALSE(sounddevice::sleeping());
  sounddevice::release();
  EXPECT_TRUE(testsupport::waitfor("the released device to sleep", [] { return sounddevice::sleeping(); }, 5000));
  freesoundobjects();
  EXPECT_FALSE(sounddevice::isopen());
}

}  // namespace
