// The voice engine on real espeak-ng, playing on an OpenAL null device or on
// the loopback device, where the test hears what it played.
#include <AL/alc.h>
#include <AL/alext.h>
#include <QListWidget>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "fixture.h"
#include "voices/speechaudio.h"

namespace {

// The application's sound device stands in here: a null OpenAL device with
// its context current, as the sound module leaves it.
struct device {
  ALCdevice* dev = nullptr;
  ALCcontext* ctx = nullptr;
  void open() {
    dev = alcOpenDevice(nullptr);
    ASSERT_NE(dev, nullptr);
    ctx = alcCreateContext(dev, nullptr);
    ASSERT_NE(ctx, nullptr);
    alcMakeContextCurrent(ctx);
  }
  void close() {
    alcMakeContextCurrent(nullptr);
    if (ctx) alcDestroyContext(ctx);
    if (dev) alcCloseDevice(dev);
    ctx = nullptr;
    dev = nullptr;
  }
};

// OpenAL's loopback device as the application's sound device, rendered by a
// thread of the test at about twice the speed of real time: the speech layer
// plays on it as on a sound card, and the test hears every sample.
class loopbackdevice {
 public:
  static constexpr int rate_hz = 48000;
  void open() {
    ASSERT_TRUE(alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"));
    auto openloop = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    dev = openloop(nullptr);
    ASSERT_NE(dev, nullptr);
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, rate_hz, 0};
    ctx = alcCreateContext(dev, attrs);
    ASSERT_NE(ctx, nullptr);
    alcMakeContextCurrent(ctx);
    running = true;
    mixer = std::thread([this] {
      std::vector<float> block(rate_hz / 100);
      while (running) {
        render(dev, block.data(), ALCsizei(block.size()));
        {
          std::lock_guard lock(m);
          samples.insert(samples.end(), block.begin(), block.end());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  // Frames rendered so far.
  std::size_t frames() {
    std::lock_guard lock(m);
    return samples.size();
  }
  std::vector<float> close() {
    running = false;
    if (mixer.joinable()) mixer.join();
    alcMakeContextCurrent(nullptr);
    if (ctx) alcDestroyContext(ctx);
    if (dev) alcCloseDevice(dev);
    ctx = nullptr;
    dev = nullptr;
    std::lock_guard lock(m);
    return std::exchange(samples, {});
  }
  ~loopbackdevice() { close(); }

 private:
  ALCdevice* dev = nullptr;
  ALCcontext* ctx = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
  std::atomic<bool> running{false};
  std::thread mixer;
  std::mutex m;
  std::vector<float> samples;
};

// The first and one past the last sample that is not silence.
std::pair<std::size_t, std::size_t> soundspan(const std::vector<float>& x) {
  auto loud = [](float v) { return std::abs(v) > 0.01f; };
  auto first = std::find_if(x.begin(), x.end(), loud);
  if (first == x.end()) return {0, 0};
  auto last = std::find_if(x.rbegin(), x.rend(), loud);
  return {std::size_t(first - x.begin()), std::size_t(x.rend() - last)};
}

// Counts what the engine tells the application, and passes it on.
struct countingsink : voicenotifysink {
  int starts = 0, stops = 0;
  void audiostart() override {
    ++starts;
    notifysink.audiostart();
  }
  void audiostop() override {
    ++stops;
    notifysink.audiostop();
  }
};

std::atomic<std::int64_t> silenced{0};

void recordsilence(speechmoment moment, std::int64_t ns) {
  if (moment == speechmoment::silenced) silenced.store(ns);
}

}  // namespace

class VoiceEngineTest : public SpeechFixture {
 protected:
  void SetUp() override {
    SpeechFixture::SetUp();
    speechstate.makevoiceenumerator = createespeakvoices;
    sapi4startup();
    ASSERT_TRUE(voiceenumeratorexists());
    fillvoicelist();
    settingsstate.voiceallowed = true;
    settingsstate.sapi5 = false;
    selectvoice();
    speechstate.ttsengine->registersink(&told);
  }
  void TearDown() override {
    setspeechtrace(nullptr);
    speechstate.ttsengine.reset();
    SpeechFixture::TearDown();
    EXPECT_EQ(testsupport::messages, std::vector<std::string>{});
  }
  countingsink told;
};

TEST_F(VoiceEngineTest, VoicesAreCzechFirstSlovakSecondThenEspeakOrder) {
  auto modes = speechstate.modeenumerator->modes();
  ASSERT_GT(modes.size(), 2u);
  EXPECT_EQ(modes[0].name, "Czech");
  EXPECT_EQ(modes[1].name, "Slovak");
  EXPECT_EQ(voicedialog->voicelist->currentRow(), 0);  // no "Jakub": the first voice
}

TEST_F(VoiceEngineTest, TheGameFindsEspeaksCzechSlovakAndEnglishVoices) {
  const auto modes = speechstate.modeenumerator->modes();
  for (const char* code : {"cs", "sk", "en"}) {
    const int index = languagevoice(code);
    ASSERT_GE(index, 0) << code;
    const std::string& language = modes[std::size_t(index)].language;
    EXPECT_EQ(language.substr(0, 2), code);
  }
  EXPECT_EQ(languagevoice("cs"), 0);
  EXPECT_EQ(languagevoice("sk"), 1);
  EXPECT_EQ(languagevoice("xx"), -1);
  EXPECT_EQ(languagevoice(""), -1);
}

TEST_F(VoiceEngineTest, AttributesClampSoTheRangesReachTheTrackBars) {
  EXPECT_EQ(voicedialog->speedtb->minimum(), 80);
  EXPECT_EQ(voicedialog->speedtb->maximum(), 450);
  EXPECT_EQ(voicedialog->speedtb->value(), 175);
  EXPECT_EQ(voicedialog->pitchtb->minimum(), 0);
  EXPECT_EQ(voicedialog->pitchtb->maximum(), 99);
  EXPECT_EQ(voicedialog->volumetb->minimum(), 0);
  EXPECT_EQ(voicedialog->volumetb->maximum(), 255);
  speechstate.ttsengine->inject("\\Spd=1000\\");
  std::uint32_t speed = 0;
  speechstate.ttsattributes->speedget(speed);
  EXPECT_EQ(speed, 450u);
  speechstate.ttsengine->inject("\\Spd=12x\\");  // not a tag: ignored
  speechstate.ttsattributes->speedget(speed);
  EXPECT_EQ(speed, 450u);
}

TEST_F(VoiceEngineTest, SpeakWaitEndsWhenTheAudioHasPlayed) {
  loopbackdevice d;
  d.open();
  speakwait(testsupport::cp("Dobrý den, šťastný žluťoučký kůň."));
  std::size_t waitended = d.frames();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // anything still to come would play now
  std::vector<float> heard = d.close();
  auto [first, end] = soundspan(heard);
  double seconds = double(end - first) / loopbackdevice::rate_hz;
  // Five words at espeak-ng's usual speed.
  EXPECT_GT(seconds, 0.8) << seconds << " s of speech";
  EXPECT_LT(seconds, 8.0) << seconds << " s of speech";
  EXPECT_LE(end, waitended) << "speech went on after the wait had ended";
  EXPECT_EQ(told.starts, 1);
  EXPECT_EQ(told.stops, 1);
}

TEST_F(VoiceEngineTest, AKeyPressInALongSentenceSilencesItAndTheKeyIsSpoken) {
  device d;
  d.open();
  speechstate.voiceready = true;
  speechstate.keynames[1] = {'a', "a"};
  setspeechtrace(recordsilence);
  std::int64_t before = speechclockns();
  QTimer::singleShot(200, [] {
    stopspeech();
    speakkey("a");
  });
  speakwait(testsupport::cp("Toto je velmi dlouhá věta, která by trvala mnoho sekund, kdyby ji nikdo "
                            "nepřerušil klávesou, a tak ji přerušíme."));
  EXPECT_GT(silenced.load(), before);
  waitwhile(speechstate.sapi4speaking);
  // The sentence and then the key's name, each started and ended.
  EXPECT_EQ(told.starts, 2);
  EXPECT_EQ(told.stops, 2);
  d.close();
}

TEST_F(VoiceEngineTest, WithoutASoundDeviceSpeechCountsAsPlayedAtOnce) {
  ASSERT_EQ(alcGetCurrentContext(), nullptr);
  speakwait("Bez zvuku.");
  EXPECT_EQ(told.starts, 1);
  EXPECT_EQ(told.stops, 1);
}

TEST_F(VoiceEngineTest, TextsOfAnyBytesAndAnyLengthEndCleanly) {
  device d;
  d.open();
  std::string everybyte;
  for (int i = 1; i < 256; ++i) everybyte += char(i);
  QTimer::singleShot(300, [] { stopspeech(); });
  speakwait(everybyte);
  std::string big(100 * 1024, 'a');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = ' ';
  QTimer::singleShot(300, [] { stopspeech(); });
  speakwait(big);
  EXPECT_EQ(told.starts, 2);
  EXPECT_EQ(told.stops, 2);
  d.close();
}
