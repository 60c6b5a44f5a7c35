// The voice engine on real espeak-ng, playing on an OpenAL null device.
#include <AL/alc.h>
#include <QListWidget>
#include <QSlider>
#include <QTimer>

#include <cstdlib>

#include "fixture.h"
#include "platform/speechaudio.h"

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

std::atomic<std::int64_t> silenced{0};

void recordsilence(speechmoment moment, std::int64_t ns) {
  if (moment == speechmoment::silenced) silenced.store(ns);
}

}  // namespace

class voiceengine_real : public speechfixture {
 protected:
  void SetUp() override {
    speechfixture::SetUp();
    makevoiceenumerator = createespeakvoices;
    sapi4startup();
    ASSERT_TRUE(voiceenumeratorexists());
    fillvoicelist();
    voiceallowed = true;
    sapi5 = false;
    selectvoice();
  }
  void TearDown() override {
    ttsengine.reset();
    speechfixture::TearDown();
  }
};

TEST_F(voiceengine_real, voicesareczechfirstslovaksecondthenespeakorder) {
  auto modes = modeenumerator->modes();
  ASSERT_GT(modes.size(), 2u);
  EXPECT_EQ(modes[0].name, "Czech");
  EXPECT_EQ(modes[1].name, "Slovak");
  EXPECT_EQ(voicedialog->voicelist->currentRow(), 0);  // no "Jakub": the first voice
}

TEST_F(voiceengine_real, attributesclampsotherangesreachthetrackbars) {
  EXPECT_EQ(voicedialog->speedtb->minimum(), 80);
  EXPECT_EQ(voicedialog->speedtb->maximum(), 450);
  EXPECT_EQ(voicedialog->speedtb->value(), 175);
  EXPECT_EQ(voicedialog->pitchtb->minimum(), 0);
  EXPECT_EQ(voicedialog->pitchtb->maximum(), 99);
  EXPECT_EQ(voicedialog->volumetb->minimum(), 0);
  EXPECT_EQ(voicedialog->volumetb->maximum(), 255);
  ttsengine->inject("\\Spd=1000\\");
  std::uint32_t speed = 0;
  ttsattributes->speedget(speed);
  EXPECT_EQ(speed, 450u);
  ttsengine->inject("\\Spd=12x\\");  // not a tag: ignored
  ttsattributes->speedget(speed);
  EXPECT_EQ(speed, 450u);
}

TEST_F(voiceengine_real, speakwaitendswhentheaudiohasplayed) {
  device d;
  d.open();
  speakwait(testsupport::cp("Dobrý den, šťastný žluťoučký kůň."));
  EXPECT_FALSE(sapi4speaking);
  d.close();
}

TEST_F(voiceengine_real, akeypressinalongsentencesilencesitandthekeyisspoken) {
  device d;
  d.open();
  voiceready = true;
  keynames[1] = {'a', "a"};
  setspeechtrace(recordsilence);
  std::int64_t before = speechclockns();
  QTimer::singleShot(200, [] {
    stopspeech();
    speakkey("a");
  });
  speakwait(testsupport::cp("Toto je velmi dlouhá věta, která by trvala mnoho sekund, kdyby ji nikdo "
                            "nepřerušil klávesou, a tak ji přerušíme."));
  EXPECT_GT(silenced.load(), before);
  waitwhile(sapi4speaking);
  EXPECT_FALSE(sapi4speaking);
  d.close();
}

TEST_F(voiceengine_real, withoutasounddevicespeechcountsasplayedatonce) {
  ASSERT_EQ(alcGetCurrentContext(), nullptr);
  speakwait("Bez zvuku.");
  EXPECT_FALSE(sapi4speaking);
}

TEST_F(voiceengine_real, textsofanybytesandanylengthendcleanly) {
  device d;
  d.open();
  std::string everybyte;
  for (int i = 1; i < 256; ++i) everybyte += char(i);
  QTimer::singleShot(300, [] { stopspeech(); });
  speakwait(everybyte);
  EXPECT_FALSE(sapi4speaking);
  std::string big(100 * 1024, 'a');
  for (std::size_t i = 0; i < big.size(); i += 7) big[i] = ' ';
  QTimer::singleShot(300, [] { stopspeech(); });
  speakwait(big);
  EXPECT_FALSE(sapi4speaking);
  d.close();
}
