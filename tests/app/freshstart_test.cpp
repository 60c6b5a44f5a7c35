// One call puts every module back to its start: a module whose state a test
// case left changed would otherwise decide the next case's result.
#include <gtest/gtest.h>

#include "app/braillewindows.h"
#include "app/mainwindow.h"
#include "basic/program.h"
#include "brailledisplay/seams.h"
#include "base/settings.h"
#include "braille/brailletable.h"
#include "braille/chord.h"
#include "dialogs/inputdialog.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "console/seams.h"
#include "ui/keyboard.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "review/seams.h"
#include "sound/sound.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"

TEST(FreshStart, EveryModuleIsBackToItsStart) {
  settingsstate.sapi5 = true;
  settingsstate.langbase = 2000;
  soundstate.soundwaiting = true;
  soundstate.lastsoundset = 7;
  speechstate.voiceready = true;
  speechstate.keynames[3] = {'x', "iks"};
  // An owned object, so the reset has to destroy it and leave the pointer null.
  speechstate.voice5 = std::make_unique<standins::voice>();
  // Goes the opposite way from the hooks below: this factory is set at the start, so it is emptied
  // here and must come back.
  speechstate.makesystemvoice = nullptr;
  consolestate.pendinginput = "a";
  consolestate.screenlines[5] = "text";
  consolestate.screencursor.setrow(9);
  consolestate.ramimage[50730] = 1;
  consolestate.rndseed = 42;
  consolestate.returnstack.push_front(3);
  basicstate.loaded = true;
  basicstate.breakrequested = true;
  basicstate.limits.steps = 5;
  basicstate.program.linenumbers.push_back(10);
  // The lambdas in this test are never called; they only make the hooks non-empty, so that the
  // reset has something to clear.
  consoleinput.showinputdialog = [](std::string&) { return true; };
  rndsource.clock = [] { return 1u; };
  brailletable.currentprefix = "#velke";
  brailletable.brlcharcount = 4;
  chordstate.chorddots = "12";
  reviewstate.caretline = 4;
  appstate.startedonce = true;
  appstate.lastkeytext = "a";
  keyboardstate.lastcode = 65;
  ui.quitting = true;
  braillewindowsstate.readingrow = 3;
  braillewindowsstate.readscreen = {"line"};
  screenchanged = [] {};
  reviewchanged = [] {};
  braillekeyhandler = [](const braillekey&) {};
  standins::holds = true;
  standins::pitchmissing = true;
  standins::voicenames = {"Jakub"};
  standins::ontext = [](const std::string&) {};
  standins::said.push_back("text:a");

  testsupport::freshstart();

  EXPECT_FALSE(settingsstate.sapi5);
  EXPECT_EQ(settingsstate.langbase, 1000);
  EXPECT_FALSE(soundstate.soundwaiting);
  // Some start values are not zero: 1 here, 1000 for langbase, -1 for readingrow. Clearing the
  // memory alone would therefore not pass.
  EXPECT_EQ(soundstate.lastsoundset, 1);
  EXPECT_FALSE(speechstate.voiceready);
  EXPECT_EQ(speechstate.keynames[3].code, 0);
  EXPECT_EQ(speechstate.voice5, nullptr);
  // Converts to true only when a function is held; calling it is not part of the check.
  EXPECT_TRUE(speechstate.makesystemvoice);
  EXPECT_EQ(consolestate.pendinginput, "");
  EXPECT_EQ(consolestate.screenlines[5], "");
  EXPECT_EQ(consolestate.screencursor.getrow(), 0);
  EXPECT_EQ(consolestate.ramimage[50730], 0);
  EXPECT_EQ(consolestate.rndseed, 0u);
  EXPECT_TRUE(consolestate.returnstack.empty());
  EXPECT_FALSE(basicstate.loaded);
  EXPECT_FALSE(basicstate.breakrequested);
  EXPECT_EQ(basicstate.limits.steps, 0u);
  EXPECT_TRUE(basicstate.program.linenumbers.empty());
  EXPECT_FALSE(consoleinput.showinputdialog);
  EXPECT_FALSE(rndsource.clock);
  EXPECT_EQ(brailletable.currentprefix, "");
  EXPECT_EQ(brailletable.brlcharcount, 0);
  EXPECT_EQ(chordstate.chorddots, "");
  EXPECT_EQ(reviewstate.caretline, 0);
  EXPECT_FALSE(appstate.startedonce);
  EXPECT_EQ(appstate.lastkeytext, "");
  EXPECT_EQ(keyboardstate.lastcode, 0);
  EXPECT_FALSE(ui.quitting);
  EXPECT_EQ(braillewindowsstate.readingrow, -1);
  EXPECT_TRUE(braillewindowsstate.readscreen.empty());
  EXPECT_FALSE(screenchanged) << "every hook is empty at the start";
  EXPECT_FALSE(reviewchanged);
  EXPECT_FALSE(braillekeyhandler);
  EXPECT_FALSE(standins::holds) << "the stand-ins start afresh too";
  EXPECT_FALSE(standins::pitchmissing);
  EXPECT_EQ(standins::voicenames, standins::defaultvoicenames);
  EXPECT_FALSE(standins::ontext);
  EXPECT_TRUE(standins::said.empty());
}
