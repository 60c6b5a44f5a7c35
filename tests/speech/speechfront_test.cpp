// The speech front: which engine hears what, the flags, the key names, the
// capital tone's test and the waits.
#include <QTimer>

#include "fixture.h"
#include "platform/ui.h"

using strings = std::vector<std::string>;

namespace {

void selectfirstvoice() {
  voiceallowed = true;
  selectvoice();
  standins::take();
}

}  // namespace

class SpeechFrontTest : public SpeechFixture {};

TEST_F(SpeechFrontTest, EachCallReachesTheEngineOfTheKindInUse) {
  struct Case {
    const char* name;
    bool sapi5, allowed, engine;
    void (*call)(const std::string&);
    std::string text;
    strings expected;
  } cases[] = {
      {"system voice ignores voiceallowed", true, false, false, speakwait, "ahoj", {"speak:ahoj"}},
      {"system voice, empty wait says nothing", true, true, true, speakwait, "", {}},
      {"system voice, empty nowait still speaks", true, true, true, speaknowait, "", {"speak:"}},
      {"voice engine not allowed is silent", false, false, true, speakwait, "ahoj", {}},
      {"voice engine not allowed nowait is silent", false, false, true, speaknowait, "ahoj", {}},
      {"voice engine speaks", false, true, true, speakwait, "ahoj", {"text:ahoj"}},
      {"voice engine nowait", false, true, true, speaknowait, "ahoj", {"text:ahoj"}},
      {"voice engine empty text", false, true, true, speakwait, "", {}},
      {"no voice selected yet", false, true, false, speakwait, "ahoj", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.engine) selectfirstvoice();
    sapi5 = c.sapi5;
    voiceallowed = c.allowed;
    c.call(c.text);
    processmessages();
    EXPECT_EQ(standins::take(), c.expected);
    EXPECT_FALSE(sapi5speaking);
    EXPECT_FALSE(sapi4speaking);
  }
}

TEST_F(SpeechFrontTest, SpeakKeySaysTheNameOfTheFirstMatchingSlot) {
  keynames[3] = {'a', "druhé a"};  // a later slot with the same code loses
  keynames[4] = {'x', ""};
  struct Case {
    const char* name;
    bool ready, sapi5;
    std::string text;
    strings expected;
  } cases[] = {
      {"capital", true, false, "A", {"text:velké a"}},
      {"lower slot wins", true, false, "a", {"text:a"}},
      {"first character of a longer text", true, false, "ab", {"text:a"}},
      {"character zero", true, false, std::string(1, '\0'), {}},
      {"empty text", true, false, "", {}},
      {"empty name", true, false, "x", {}},
      {"not ready", false, false, "a", {}},
      {"no slot: the character itself", true, false, "q", {"text:q"}},
      {"system voice takes the name as SSML", true, true, "<",
       {"speak:<say-as interpret-as=\"characters\">&lt;</say-as>:ssml"}},
      {"system voice, unnamed mark-up character escaped", true, true, "&", {"speak:&amp;:ssml"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    voiceallowed = true;
    sapi5 = false;
    voiceready = false;
    selectfirstvoice();
    voiceready = c.ready;
    sapi5 = c.sapi5;
    speakkey(c.text);
    processmessages();
    EXPECT_EQ(standins::take(), c.expected);
  }
}

TEST_F(SpeechFrontTest, IsCapitalHoldsForAsciiAndTheTwentyTwoCapitalsOfTheCapitalRow) {
  std::string capitals = testsupport::cp("ÁÄČĎÉĚÍĹĽŇÓÔÖŔŘŠŤÚŮÜÝŽ");
  ASSERT_EQ(capitals.size(), 22u);
  for (int ch = 0; ch < 256; ++ch) {
    bool expected = (ch >= 'A' && ch <= 'Z') || capitals.find(char(ch)) != std::string::npos;
    EXPECT_EQ(iscapital(static_cast<unsigned char>(ch)), expected) << "byte " << ch;
  }
  EXPECT_FALSE(iscapital(0xA7));                        // § closes the row
  EXPECT_FALSE(iscapital(testsupport::cp("Ł")[0]));     // a capital outside the row
}

TEST_F(SpeechFrontTest, StopSpeechResetsOnlyAudioUnderWay) {
  selectfirstvoice();
  stopspeech();
  EXPECT_EQ(standins::take(), strings{});  // text queued but not playing counts as nothing
  sapi4speaking = true;
  stopspeech();
  EXPECT_EQ(standins::take(), strings{"reset"});
  sapi5 = true;
  stopspeech();
  EXPECT_EQ(standins::take(), strings{"speak::purge"});
}

TEST_F(SpeechFrontTest, AKeyPressDuringALongSentenceEndsTheWait) {
  for (bool system : {false, true}) {
    SCOPED_TRACE(system ? "system voice" : "voice engine");
    SetUp();
    selectfirstvoice();
    sapi5 = system;
    voiceready = true;
    standins::holds = true;
    QTimer::singleShot(20, [] {
      stopspeech();
      standins::holds = false;  // the key's name is short
      speakkey("a");
    });
    speakwait("dlouhá věta");
    processmessages();
    strings expected = system ? strings{"speak:dlouhá věta", "speak::purge", "speak:a:ssml"}
                              : strings{"text:dlouhá věta", "reset", "text:a"};
    EXPECT_EQ(standins::take(), expected);
    standins::holds = false;
    stopspeech();
    processmessages();
  }
}

TEST_F(SpeechFrontTest, SwitchingTheKindWritesTheSettingAndSetsTheFlags) {
  for (bool on : {true, false}) {
    switchenginekind(on);
    EXPECT_EQ(sapi5, on);
    EXPECT_EQ(voiceready, on);
    EXPECT_EQ(readprofilebool(settingsfile, "voice", "sapi5", !on), on);
  }
}
