// The speech front: which engine hears what, the flags, the key names, the
// capital tone's test and the waits.
#include <QTimer>

#include "support/casename.h"
#include "fixture.h"
#include "screenreader/screenreader.h"
#include "ui/ui.h"

using strings = std::vector<std::string>;

namespace {

// Turns voiceallowed on and discards whatever the selection recorded. A test that wants the voice
// forbidden must therefore clear the setting after this call.
void selectfirstvoice() {
  settingsstate.voiceallowed = true;
  selectvoice();
  standins::take();
}

}  // namespace

class SpeechFrontTest : public SpeechFixture {};

namespace {

// A row of a table of cases, each from its own fresh start.
template <class Row>
class SpeechFrontRows : public SpeechFrontTest, public ::testing::WithParamInterface<Row> {};

struct EngineCase {
  const char* name;
  // The kind in use, the user's permission, and whether a voice is selected before the call.
  bool sapi5, allowed, engine;
  void (*call)(const std::string&, speechkind);
  std::string text;
  strings expected;
};
// Permission and a selected voice matter to the voice engine only, and empty text is dropped
// except by speaknowait with the system voice. These rows run without a screen reader; beside one,
// the permission also silences the system voice, as a later test shows.
const EngineCase enginecases[] = {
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
using SpeechFrontCalls = SpeechFrontRows<EngineCase>;

}  // namespace

TEST_P(SpeechFrontCalls, EachCallReachesTheEngineOfTheKindInUse) {
  const EngineCase& c = GetParam();
  // Must come before the settings below, because it sets voiceallowed itself and would overwrite
  // the row's value.
  if (c.engine) selectfirstvoice();
  settingsstate.sapi5 = c.sapi5;
  settingsstate.voiceallowed = c.allowed;
  c.call(c.text, speechkind::own);
  // speaknowait returns without waiting, so the messages are run here to let the utterance end
  // before the flags are checked.
  processmessages();
  EXPECT_EQ(standins::take(), c.expected);
  EXPECT_FALSE(speechstate.sapi5speaking);
  EXPECT_FALSE(speechstate.sapi4speaking);
}
INSTANTIATE_TEST_SUITE_P(SpeechFrontTest, SpeechFrontCalls, ::testing::ValuesIn(enginecases),
                         casename::by([](const EngineCase& c) { return c.name; }));

TEST_F(SpeechFrontTest, SpeakKeySaysTheNameOfTheFirstMatchingSlot) {
  speechstate.keynames[3] = {'a', "druhé a"};  // a later slot with the same code loses
  speechstate.keynames[4] = {'x', ""};
  // A slot with an empty name silences its key, while a character without a slot is spoken as
  // itself. Names reach the system voice as SSML, which is why a bare & has to arrive as &amp;.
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
  // The rows share one fixture, so each round first undoes what the last one left: the kind in use
  // goes back to the voice engine and a voice is selected again. The row's own ready and sapi5
  // values are set after that, so the selection cannot disturb them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settingsstate.voiceallowed = true;
    settingsstate.sapi5 = false;
    speechstate.voiceready = false;
    selectfirstvoice();
    speechstate.voiceready = c.ready;
    settingsstate.sapi5 = c.sapi5;
    speakkey(c.text);
    processmessages();
    EXPECT_EQ(standins::take(), c.expected);
  }
}

TEST_F(SpeechFrontTest, IsCapitalHoldsForAsciiAndTheTwentyTwoCapitalsOfTheCapitalRow) {
  std::string capitals = testsupport::cp("ÁÄČĎÉĚÍĹĽŇÓÔÖŔŘŠŤÚŮÜÝŽ");
  // cp() must give one byte per letter. If the text stayed in UTF-8, the size would be 44 and the
  // search below would match stray bytes.
  ASSERT_EQ(capitals.size(), 22u);
  for (int ch = 0; ch < 256; ++ch) {
    bool expected = (ch >= 'A' && ch <= 'Z') || capitals.find(char(ch)) != std::string::npos;
    // The cast keeps bytes from 128 up positive; as a signed char they would be negative.
    EXPECT_EQ(iscapital(static_cast<unsigned char>(ch)), expected) << "byte " << ch;
  }
  EXPECT_FALSE(iscapital(0xA7));                        // § closes the row
  EXPECT_FALSE(iscapital(testsupport::cp("Ł")[0]));     // a capital outside the row
}

TEST_F(SpeechFrontTest, StopSpeechResetsOnlyAudioUnderWay) {
  selectfirstvoice();
  stopspeech();
  EXPECT_EQ(standins::take(), strings{});  // text queued but not playing counts as nothing
  // Set by hand to stand for audio that has begun to play. Only then does the voice engine get a
  // reset.
  speechstate.sapi4speaking = true;
  stopspeech();
  EXPECT_EQ(standins::take(), strings{"reset"});
  // The system voice is purged although nothing here has set sapi5speaking. The purge shows in the
  // recording as an empty text with a flag.
  settingsstate.sapi5 = true;
  stopspeech();
  EXPECT_EQ(standins::take(), strings{"speak::purge"});
}

TEST_F(SpeechFrontTest, BesideAScreenReaderOwnTextsGoToTheSystemVoiceAndTheRestIsLeftToIt) {
  selectfirstvoice();  // the voice engine is the kind in use
  speechstate.voiceready = true;
  // Both this flag and the automatic mode are needed for the division; the end of the test takes
  // away one and then the other.
  screenreaderstate.running = true;
  settingsstate.screenreadermode = automaticmode;

  speakwait("hra");  // a printed line: the wait ends with the system voice's utterance
  EXPECT_FALSE(speechstate.sapi5speaking);
  // From here to the second speaknowait, each text has a kind that belongs to the screen reader
  // and must leave no trace in the recording.
  speakwait("Petr", speechkind::listitem);
  speakwait("Hlasy Petr", speechkind::focus);
  speakwait("7", speechkind::slidervalue);
  speakwait("prázdný řádek", speechkind::reviewline);
  speakkey("a", speechkind::typedcharacter);
  speakkey("a", speechkind::caretcharacter);
  speaknowait("Obrazovka", speechkind::focus);
  // Without a kind a text counts as the application's own, so this key name is spoken, unlike the
  // two above.
  speakkey("a");  // a chord's echo
  speaknowait("konec obrazovky");
  processmessages();
  // Of ten calls, only the three without a kind are heard, in the order they were made.
  EXPECT_EQ(standins::take(), (strings{"speak:hra", "speak:a:ssml", "speak:konec obrazovky"}));

  // A key stops the application's texts in the system voice.
  standins::holds = true;
  // While holds is set the utterance does not end, so sapi5speaking is still true after the
  // messages have run and there is something to stop.
  speaknowait("dlouhá věta");
  processmessages();
  ASSERT_TRUE(speechstate.sapi5speaking);
  stopspeech();
  processmessages();
  EXPECT_FALSE(speechstate.sapi5speaking);
  EXPECT_EQ(standins::take(), (strings{"speak:dlouhá věta", "speak::purge"}));
  standins::holds = false;

  // A user who turned the voice off hears nothing of the application.
  settingsstate.voiceallowed = false;
  speakwait("hra");
  EXPECT_EQ(standins::take(), strings{});
  settingsstate.voiceallowed = true;

  // Without the reader, or with the own voice for everything, nothing changes.
  screenreaderstate.running = false;
  // With no reader running, even a list item goes to the voice engine again.
  speakwait("Petr", speechkind::listitem);
  screenreaderstate.running = true;
  settingsstate.screenreadermode = ownvoiceforall;
  speakwait("hra");
  speakkey("a", speechkind::typedcharacter);
  EXPECT_EQ(standins::take(), (strings{"text:Petr", "text:hra", "text:a"}));
}

namespace {

using SpeechFrontKeyWait = SpeechFrontRows<bool>;  // true: the system voice

}  // namespace

TEST_P(SpeechFrontKeyWait, AKeyPressDuringALongSentenceEndsTheWait) {
  const bool system = GetParam();
  selectfirstvoice();
  settingsstate.sapi5 = system;
  speechstate.voiceready = true;
  standins::holds = true;
  // Fires from inside speakwait below, which has to run messages while it waits. The order
  // matters: the held sentence is stopped first, then holds is cleared, so that the key's name can
  // end by itself.
  QTimer::singleShot(20, [] {
    stopspeech();
    standins::holds = false;  // the key's name is short
    speakkey("a");
  });
  speakwait("dlouhá věta");
  // Lets the key's name finish before the recording is compared.
  processmessages();
  // Both kinds show the same three steps: the sentence, its stop and the key's name. Only the
  // system voice gets the name as SSML.
  strings expected = system ? strings{"speak:dlouhá věta", "speak::purge", "speak:a:ssml"}
                            : strings{"text:dlouhá věta", "reset", "text:a"};
  EXPECT_EQ(standins::take(), expected);
  // holds outlives the test, so it is cleared here even if the timer never ran.
  standins::holds = false;
  stopspeech();
  processmessages();
}
INSTANTIATE_TEST_SUITE_P(SpeechFrontTest, SpeechFrontKeyWait, ::testing::Values(false, true),
                         casename::by([](bool system) { return system ? "system voice" : "voice engine"; }));

TEST_F(SpeechFrontTest, SwitchingTheKindWritesTheSettingAndSetsTheFlags) {
  // Switching on and then off makes each direction a real change of the stored setting.
  for (bool on : {true, false}) {
    switchenginekind(on);
    EXPECT_EQ(settingsstate.sapi5, on);
    // The system voice is ready at once, while the switch back leaves the voice engine not ready.
    EXPECT_EQ(speechstate.voiceready, on);
    // The fallback is the opposite of the expected value, so an entry that was never written fails
    // here instead of passing by default.
    EXPECT_EQ(readprofilebool(settingsstate.settingsfile, "voice", "sapi5", !on), on);
  }
}
