// The voice settings dialog driven by keys over the recording stand-ins:
// what it says and in which order, what it saves and which voice it selects.
#include <QListWidget>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "base/texts.h"
#include "support/casename.h"
#include "support/keys.h"
#include "fixture.h"
#include "formats/profile.h"
#include "ui/ui.h"

using strings = std::vector<std::string>;

namespace {

// Runs steps once the dialog has introduced itself.
void whenannounced(std::function<void()> steps) {
  // The check repeats every 5 ms by arming a new timer, each holding its own copy of steps. Tests
  // call this before Voicesubmenucommand(), which returns once the dialog has closed, so the steps
  // run while the dialog is up and have to end by closing it.
  QTimer::singleShot(5, [steps] {
    if (voicedialog->isVisible() && voicedialogstate.voicedlgactivated)
      steps();
    else
      whenannounced(steps);
  });
}

// The key goes to the window that contains the focus widget, so some widget must have the focus at
// that moment.
void key(Qt::Key k) { keys::click(QApplication::focusWidget()->window()->windowHandle(), k); }

strings without(const strings& all, const std::string& prefix) {
  strings out;
  // rfind() with position 0 can match only at the start, which makes this a prefix test; the order
  // of the remaining entries is kept.
  for (const auto& s : all)
    if (s.rfind(prefix, 0) != 0) out.push_back(s);
  return out;
}

// A label's text as it is spoken: without its accelerator mark.
std::string spokenlabel(int index) {
  std::string t = loadtext(index);
  // A label such as "&Speed" is thus compared as "Speed".
  t.erase(std::remove(t.begin(), t.end(), '&'), t.end());
  return t;
}

}  // namespace

class VoiceDialogTest : public SpeechFixture {
 protected:
  void SetUp() override {
    SpeechFixture::SetUp();
    // The tests expect this caption as the last text spoken after Escape has closed the dialog.
    voicedialogstate.mainwindowcaption = "zelkra - Zelkra";
    // With this false, Voicesubmenucommand() shows a message in place of the dialog.
    settingsstate.voiceallowed = true;
  }
  std::string text(int n) { return "text:" + loadtext(n); }
};

TEST_F(VoiceDialogTest, FirstOpeningSelectsAndSavesJakubThenAnnouncesTheDialog) {
  whenannounced([] { key(Qt::Key_Escape); });
  Voicesubmenucommand();
  strings all = standins::take();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "select:Jakub");
  strings spoken;
  for (const auto& s : all)
    if (s.rfind("text:", 0) == 0) spoken.push_back(s);
  // The dialog's caption comes first, then the voice label with the current voice, and the main
  // window's caption once Escape has closed the dialog.
  EXPECT_EQ(spoken, (strings{text(txt::voicecaption), "text:" + spokenlabel(txt::voiceslabel) + " Jakub", "text:zelkra - Zelkra"}));
  EXPECT_EQ(readprofilestring(settingsstate.settingsfile, "Voice", "person", ""), "Jakub");
  // The fallback 0 differs from the expected 175 and 255, so an entry that was not saved fails the
  // test.
  EXPECT_EQ(readprofileinteger(settingsstate.settingsfile, "Voice", "speed", 0), 175);
  EXPECT_EQ(readprofileinteger(settingsstate.settingsfile, "Voice", "volume", 0), 255);
}

TEST_F(VoiceDialogTest, PreselectionIsJakubExactlyOrElseTheFirstVoice) {
  struct Case {
    strings names;
    // The expected row: "jakub" in lower case is no match and leaves row 0, and an empty list has
    // no current row, which Qt reports as -1.
    int row;
  } cases[] = {{{"Anna", "Jakub", "Petr"}, 1}, {{"Anna", "jakub"}, 0}, {{"Jakub"}, 0}, {{}, -1}};
  for (const Case& c : cases) {
    standins::voicenames = c.names;
    sapi4startup();
    fillvoicelist();
    fillvoicelist();  // refilled without duplicates
    EXPECT_EQ(voicedialog->voicelist->count(), int(c.names.size()));
    EXPECT_EQ(voicedialog->voicelist->currentRow(), c.row);
    // A mode is selected exactly when a row is, so the empty list must also clear the one left by
    // the case before.
    EXPECT_EQ(speechstate.selectedmode.has_value(), c.row >= 0);
  }
}

TEST_F(VoiceDialogTest, TrackBarKeysSendTheirTagAndSpeakTheNewValue) {
  selectvoice();
  // Drops what selectvoice() recorded, leaving the dialog's own output.
  standins::take();
  whenannounced([] {
    key(Qt::Key_Tab);    // pitch
    key(Qt::Key_Tab);    // speed
    key(Qt::Key_Right);
    key(Qt::Key_Tab);    // volume
    key(Qt::Key_Escape);
  });
  Voicesubmenucommand();
  strings all = standins::take();
  // The comparison starts at the pitch label, the answer to the first Tab; the announcement before
  // it is left out.
  auto from = std::find(all.begin(), all.end(), "text:" + spokenlabel(txt::pitchlabel) + " 50");
  ASSERT_NE(from, all.end());
  strings rest(from, all.end());
  // Right moves the speed from 175 to 176, and the tag must reach the engine before the new value
  // is spoken. The closing Escape adds no "reset" of its own.
  EXPECT_EQ(rest, (strings{"text:" + spokenlabel(txt::pitchlabel) + " 50", "reset", "text:" + spokenlabel(txt::speedlabel) + " 175",
                           "reset", "inject:\\Spd=176\\", "text:176", "reset",
                           "text:" + spokenlabel(txt::volumelabel) + " 255", "text:zelkra - Zelkra"}));
}

namespace {

// A row of a table of cases, each from its own fresh dialog.
template <class Row>
class VoiceDialogRows : public VoiceDialogTest, public ::testing::WithParamInterface<Row> {};

using VoiceDialogClosing = VoiceDialogRows<bool>;  // true: closed with OK

}  // namespace

TEST_P(VoiceDialogClosing, EscapeKeepsTheOldVoiceAndOkChoosesTheNewOne) {
  const bool ok = GetParam();
  selectvoice();
  // Stores Jakub first, so that Escape has a saved voice to keep and OK has one to replace.
  savevoicesettings();
  standins::take();
  whenannounced([ok] {
    voicedialog->voicelist->setFocus();
    // Moves from Jakub to Petr, the next row, which is read out whichever key closes the dialog.
    key(Qt::Key_Down);
    key(ok ? Qt::Key_Return : Qt::Key_Escape);
  });
  Voicesubmenucommand();
  strings all = standins::take();
  std::string expectedvoice = ok ? "Petr" : "Jakub";
  EXPECT_EQ(readprofilestring(settingsstate.settingsfile, "Voice", "person", ""), expectedvoice);
  strings selections;
  for (const auto& s : all)
    if (s.rfind("select:", 0) == 0) selections.push_back(s);
  // More than one selection may be recorded on the way; the last one is the voice left in use.
  EXPECT_EQ(selections.back(), "select:" + expectedvoice);
  EXPECT_EQ(all.back(), ok ? text(txt::voiceselected) : "text:zelkra - Zelkra");
  EXPECT_NE(std::find(all.begin(), all.end(), "text:Petr"), all.end());  // the item is read out
}
INSTANTIATE_TEST_SUITE_P(VoiceDialogTest, VoiceDialogClosing, ::testing::Values(false, true),
                         casename::by([](bool ok) { return ok ? "OK" : "Escape"; }));

TEST_F(VoiceDialogTest, ClosedDuringItsAnnouncementItIsNotCountedAsAnnounced) {
  // The hook presses Escape while the caption is being spoken, before the dialog is marked as
  // announced. whenannounced() would come too late for this, as it waits for that very mark.
  standins::ontext = [](const std::string& t) {
    if (t == loadtext(txt::voicecaption)) key(Qt::Key_Escape);
  };
  Voicesubmenucommand();
  EXPECT_FALSE(voicedialog->isVisible());
  EXPECT_FALSE(voicedialogstate.voicedlgactivated);
}

namespace {

struct ClickCase {
  const char* name;
  int row;  // Jakub, preselected, is row 1
  // Everything recorded from the click until the dialog has closed, so a second reading of the
  // voice would fail the comparison.
  strings expected;
};
const ClickCase clickcases[] = {
    {"the voice already selected", 1, {"reset", "text:Jakub", "text:zelkra - Zelkra"}},
    {"another voice", 2, {"reset", "text:Petr", "text:zelkra - Zelkra"}},
};
using VoiceDialogClick = VoiceDialogRows<ClickCase>;

}  // namespace

TEST_P(VoiceDialogClick, AClickOnAVoiceStopsSpeechAndReadsItOnce) {
  const ClickCase& c = GetParam();
  // Capturing c by reference works because the steps run before Voicesubmenucommand() returns.
  whenannounced([&c] {
    // Taken inside the steps, to drop the announcement just before the click.
    standins::take();
    QListWidget* list = voicedialog->voicelist;
    // visualItemRect() gives viewport coordinates, so the click is sent to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(c.row)).center());
    key(Qt::Key_Escape);
  });
  Voicesubmenucommand();
  EXPECT_EQ(standins::take(), c.expected);
}
INSTANTIATE_TEST_SUITE_P(VoiceDialogTest, VoiceDialogClick, ::testing::ValuesIn(clickcases),
                         casename::by([](const ClickCase& c) { return c.name; }));

TEST_F(VoiceDialogTest, SavedSettingsAreAppliedInOrderAndMatchTheVoiceWithoutCase) {
  // Stored in capitals to show that a saved name matches "Petr" regardless of case, unlike the
  // preselection of "Jakub", which is exact.
  writeprofilestring(settingsstate.settingsfile, "Voice", "person", "PETR");
  writeprofileinteger(settingsstate.settingsfile, "Voice", "pitch", 20);
  writeprofileinteger(settingsstate.settingsfile, "Voice", "speed", 300);
  writeprofileinteger(settingsstate.settingsfile, "Voice", "volume", 200);
  loadvoicesettings();
  strings all = without(standins::take(), "reset");
  EXPECT_EQ(voicedialog->voicelist->currentItem()->text(), "Petr");
  ASSERT_GE(all.size(), 3u);
  // The attributes have to follow the choice of voice, in the order pitch, speed, volume. Volume
  // is sent times 256: 200 * 256 = 51200.
  strings last(all.end() - 3, all.end());
  EXPECT_EQ(last, (strings{"inject:\\Pit=20\\", "inject:\\Spd=300\\", "inject:\\Vol=51200\\"}));
}

TEST_F(VoiceDialogTest, AGameLanguagesVoiceKeepsTheUsersSettingsAndIsNotSaved) {
  standins::voicenames = {"Anna", "Jakub", "Petr", "Olga"};
  // Languages pair with the names by position: Petr is "en-gb" and Olga "en", so taking the first
  // English voice of either kind would wrongly give Petr.
  standins::voicelanguages = {"cs", "cs", "en-gb", "en"};
  sapi4startup();
  fillvoicelist();
  writeprofilestring(settingsstate.settingsfile, "Voice", "person", "Jakub");
  writeprofileinteger(settingsstate.settingsfile, "Voice", "speed", 300);
  standins::take();
  // "en" itself before a regional English.
  EXPECT_TRUE(selectlanguagevoice("en"));
  const strings all = without(standins::take(), "reset");
  standins::voicelanguages.clear();
  EXPECT_NE(std::find(all.begin(), all.end(), "select:Olga"), all.end()) << "the first voice of \"en\"";
  EXPECT_NE(std::find(all.begin(), all.end(), "inject:\\Spd=300\\"), all.end()) << "the user's speed";
  EXPECT_EQ(readprofilestring(settingsstate.settingsfile, "Voice", "person", ""), "Jakub") << "not saved";
  EXPECT_FALSE(selectlanguagevoice("sk")) << "no Slovak voice";
  // The failed search for "sk" leaves the earlier selection in place.
  EXPECT_EQ(voicedialog->voicelist->currentItem()->text(), "Olga");
}

TEST_F(VoiceDialogTest, OkInTheDialogMakesTheVoiceTheUsersAlsoForTheGame) {
  // Starting from "0" makes the "1" below the work of the OK key.
  writeprofilestring(settingsstate.settingsfile, "Voice", "chosen", "0");
  whenannounced([] { key(Qt::Key_Return); });
  Voicesubmenucommand();
  EXPECT_TRUE(settingsstate.voicechosen);
  EXPECT_EQ(readprofilestring(settingsstate.settingsfile, "Voice", "chosen", ""), "1");
}

TEST_F(VoiceDialogTest, TheSystemVoiceIsToldTheLanguageAlsoWhenItConnectsLater) {
  // Without a connected system voice the language is set first, and it has to show up ahead of
  // "connect". Once connected, a change of language goes out without another connect.
  speechstate.voice5.reset();
  setsystemvoicelanguage("sk");
  connectsystemvoice();
  EXPECT_EQ(standins::take(), (strings{"language:sk", "connect"}));
  setsystemvoicelanguage("en");
  EXPECT_EQ(standins::take(), strings{"language:en"});
}

TEST_F(VoiceDialogTest, TheAttributeThatIsNotImplementedKeepsItsTrackBar) {
  // A range and value unlike those a voice would bring, so that any change to the pitch bar shows.
  voicedialog->pitchtb->setRange(0, 10);
  voicedialog->pitchtb->setValue(7);
  standins::pitchmissing = true;
  selectvoice();
  EXPECT_EQ(voicedialog->pitchtb->minimum(), 0);
  EXPECT_EQ(voicedialog->pitchtb->maximum(), 10);
  EXPECT_EQ(voicedialog->pitchtb->value(), 7);
  EXPECT_TRUE(voicedialog->pitchtb->isEnabled());
  EXPECT_EQ(voicedialog->speedtb->minimum(), 80);
  EXPECT_EQ(voicedialog->speedtb->maximum(), 450);
  // A tenth of the range: (450 - 80) / 10 = 37.
  EXPECT_EQ(voicedialog->speedtb->tickInterval(), 37);
  EXPECT_EQ(voicedialog->volumetb->maximum(), 255);
  EXPECT_EQ(voicedialog->volumetb->value(), 255);
}

TEST_F(VoiceDialogTest, TrackBarTagsArePrefixValueAndBackslash) {
  EXPECT_EQ(trackbartag(*voicedialog, voicedialog->speedtb, 120), "\\Spd=120\\");
  EXPECT_EQ(trackbartag(*voicedialog, voicedialog->pitchtb, 0), "\\Pit=0\\");
  // Speed and pitch go into the tag as they stand, volume times 256: 200 gives 51200 and 255 gives
  // 65280.
  EXPECT_EQ(trackbartag(*voicedialog, voicedialog->volumetb, 200), "\\Vol=51200\\");
  EXPECT_EQ(trackbartag(*voicedialog, voicedialog->volumetb, 255), "\\Vol=65280\\");
}

TEST_F(VoiceDialogTest, VoiceNotAllowedShowsTheMessageOnly) {
  settingsstate.voiceallowed = false;
  Voicesubmenucommand();
  EXPECT_EQ(testsupport::messages, strings{loadtext(txt::voicenotallowed)});
  // Nothing is spoken and no voice is selected when the command is refused.
  EXPECT_EQ(standins::take(), strings{});
}

TEST_F(VoiceDialogTest, AStoredVoiceThatIsNotInstalledEndsTheApplication) {
  writeprofilestring(settingsstate.settingsfile, "Voice", "person", "Zdenek");
  // The statement runs in a child process, whose hook copies the message to stderr, where "Zdenek"
  // is looked for. Exit code 3 is reached only if loadvoicesettings() returns, and it fails the
  // expected code 0.
  EXPECT_EXIT(
      {
        messageboxhook = [](const std::string& m) { fprintf(stderr, "message: %s\n", m.c_str()); };
        loadvoicesettings();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "Zdenek");
}
