// The real main window, started offscreen the way the entry starts it.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <sys/stat.h>

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "app/entry.h"
#include "app/settings.h"
#include "braille/Unit2.h"
#include "braille/keynames.h"
#include "console/memory.h"
#include "console/screen.h"
#include "platform/cp1250.h"
#include "review/Unit6.h"
#include "speech/Unit4.h"
#include "speech/speechfront.h"
#include "support/testsupport.h"

using testsupport::cp;
using testsupport::readfile;
using testsupport::writefile;

namespace {

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::freshworkdir();
    std::error_code ec;
    for (const char* file : {"sounds.dat", "czech.zbt", "czech.zky", "english.zky", "slovak.zky"})
      std::filesystem::copy_file(testsupport::bindir() + "/" + file, file, ec);
    executablepath = testsupport::workdir() + "/zelkra";
    screencursor.setcolumn(0);
    screencursor.setrow(0);
  }
  void TearDown() override { destroywindows(); }

  void start(const std::string& settings = "") {
    if (!settings.empty()) writefile(settingsfile, settings);
    createwindows();
    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
  }
};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

TEST_F(MainWindow, StartsWithTitleMenusAndABlankScreen) {
  start();
  EXPECT_TRUE(Form1 && Form2 && Form3 && Form4 && Form5 && Form6 && Aboutbox);
  EXPECT_EQ(Form1->windowTitle(), q("zelkra - Překladač Zelkra Basicu"));

  struct Item {
    QAction* action;
    const char* caption;
    const char* shortcut;
    bool enabled;
  };
  const Item items[] = {
      {Form1->Programmenu->menuAction(), "&Program", "", true},
      {Form1->Startsubmenu, "&Spustit", "Ctrl+S", true},
      {Form1->exitsubmenu, "Kon&ec", "", true},
      {Form1->settingsmenu->menuAction(), "Na&stavení", "", true},
      {Form1->braillekeyboarditem, "&Braillská klávesnice", "Ctrl+B", true},
      {Form1->soundssubmenu, "&Zvuky...", "Ctrl+D", true},
      {Form1->Voicesubmenu, "&Hlas...", "Ctrl+H", voiceallowed},
      {Form1->usesapi5submenu, "Používat hlas SA&PI5", "Ctrl+P", true},
      {Form1->environmentsubmenu, "Prostř&edí...", "Ctrl+E", true},
      {Form1->helpmenu->menuAction(), "Ná&pověda", "", true},
      {Form1->aboutsubmenu, "O progr&amu", "", true},
  };
  for (const auto& i : items) {
    EXPECT_EQ(i.action->text(), q(i.caption));
    EXPECT_EQ(i.action->shortcut().toString(), q(i.shortcut)) << i.caption;
    EXPECT_EQ(i.action->isEnabled(), i.enabled) << i.caption;
  }
  EXPECT_TRUE(Form1->usesapi5submenu->isVisible());
  EXPECT_FALSE(Form1->usesapi5submenu->isChecked());
  EXPECT_FALSE(Form1->braillekeyboarditem->isChecked());

  // 24 empty lines, and room for all 80 columns of each.
  EXPECT_EQ(Form1->printmemo->document()->blockCount(), 24);
  EXPECT_TRUE(Form1->printmemo->isReadOnly());
  QFontMetrics fm(Form1->printmemo->font());
  EXPECT_EQ(fm.horizontalAdvance(QString(80, 'i')), fm.horizontalAdvance(QString(80, 'M')))
      << "a monospace font";
  EXPECT_GE(Form1->printmemo->viewport()->width(), fm.horizontalAdvance(QString(80, 'M')));
  EXPECT_GE(Form1->printmemo->viewport()->height(), fm.lineSpacing() * 24);

  // A first start creates the settings file; the image starts all zero.
  EXPECT_EQ(readfile(settingsfile).substr(0, 21), "[voice]\nvoiceallowed=");
  EXPECT_EQ(keynamefile, "czech.zky");
  EXPECT_EQ(peek(100), 0);
  EXPECT_TRUE(testsupport::messages.empty());
}

TEST_F(MainWindow, EnglishSettingsAndMarks) {
  start("[environment]\nlanguage=2000\n[Voice]\nSAPI5=1\n[keyboard]\nbraillekeys=1\n");
  EXPECT_EQ(Form1->windowTitle(), q("zelkra - Zelkra Basic Interpreter"));
  EXPECT_EQ(Form1->Programmenu->title(), q("&Program"));
  EXPECT_EQ(Form1->settingsmenu->title(), q("&Settings"));
  EXPECT_EQ(Form1->helpmenu->title(), q("Hel&p"));
  EXPECT_EQ(Form1->Startsubmenu->text(), q("&Start"));
  EXPECT_EQ(Form1->soundssubmenu->text(), q("&Sounds..."));
  EXPECT_EQ(Form1->Voicesubmenu->text(), q("&Voice..."));
  EXPECT_TRUE(Form1->usesapi5submenu->isChecked());
  EXPECT_TRUE(Form1->braillekeyboarditem->isChecked());
  EXPECT_TRUE(sapi5);
  EXPECT_TRUE(voiceready);
  EXPECT_TRUE(voiceallowed);
  EXPECT_FALSE(Form1->Voicesubmenu->isEnabled()) << "the system voice has no voice dialog";
  EXPECT_EQ(keynamefile, "english.zky");
}

TEST_F(MainWindow, UnknownLanguageGivesEmptyTexts) {
  start("[environment]\nlanguage=4000\n");
  EXPECT_EQ(Form1->windowTitle(), q("zelkra - "));
  EXPECT_EQ(Form1->Startsubmenu->text(), QString());
  EXPECT_EQ(keynamefile, ".zky");
}

TEST_F(MainWindow, StartupErrorSkipsTheRestButOpensTheWindow) {
  ::mkdir("ram.dat", 0755);
  keynamefile.clear();
  start();
  ASSERT_EQ(testsupport::messages.size(), 1u);
  EXPECT_NE(testsupport::messages[0].find("ram.dat"), std::string::npos);
  EXPECT_EQ(keynamefile, "") << "the steps after the failing one did not run";
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_TRUE(Form1->Startsubmenu->isEnabled());
}

TEST_F(MainWindow, StartFromTheKeyboardRunsAndPrintsReady) {
  start();
  QApplication::setActiveWindow(Form1);
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form1));
  QTest::keyClick(Form1->windowHandle(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(startedonce);
  EXPECT_EQ(screenlines[0], "hotovo" + std::string(74, ' '));
  EXPECT_EQ(screencursor.getrow(), 1);

  // A second run continues below the first, from column 0.
  screencursor.setcolumn(30);
  Form1->Startsubmenu->trigger();
  EXPECT_EQ(screenlines[1].substr(0, 7), "hotovo ");
  for (QAction* a : {Form1->Startsubmenu, Form1->soundssubmenu, Form1->environmentsubmenu,
                     Form1->Voicesubmenu, Form1->usesapi5submenu, Form1->helpmenu->menuAction()})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_EQ(Form1->printmemo->document()->findBlockByNumber(1).text(),
            QString("hotovo") + QString(74, ' '));
}

TEST_F(MainWindow, ExceptionReachingTheEventLoopIsShownAndSurvived) {
  start();
  QTimer::singleShot(0, Form1, [] { throw std::runtime_error("Wave 'snd19' not found"); });
  QTest::qWait(20);
  ASSERT_EQ(testsupport::messages.size(), 1u);
  EXPECT_EQ(testsupport::messages[0], "Wave 'snd19' not found");
  EXPECT_TRUE(Form1->isVisible());
}

TEST_F(MainWindow, ExitWhileIdleSavesTheImageAndCloses) {
  start();
  ramimage[7] = 42;
  QMetaObject::invokeMethod(Form1, [] { Form1->exitsubmenuClick(); }, Qt::QueuedConnection);
  QTest::qWait(20);
  EXPECT_FALSE(Form1->isVisible());
  std::string saved = readfile("ram.dat");
  ASSERT_EQ(saved.size(), 65536u);
  EXPECT_EQ(saved[7], 42);
}

TEST_F(MainWindow, ExitThatCannotSaveKeepsRunning) {
  start();
  ::mkdir("ram.dat", 0755);
  QMetaObject::invokeMethod(Form1, [] { Form1->exitsubmenuClick(); }, Qt::QueuedConnection);
  QTest::qWait(20);
  ASSERT_EQ(testsupport::messages.size(), 1u);
  EXPECT_EQ(testsupport::messages[0], "Unable to write to ram.dat");
  EXPECT_TRUE(Form1->isVisible());

  // The close box takes the same path.
  Form1->close();
  EXPECT_TRUE(Form1->isVisible());
  EXPECT_EQ(testsupport::messages.size(), 2u);
}

TEST_F(MainWindow, ExitDuringARunEndsAtOnceAfterSaving) {
  start();
  EXPECT_EXIT(
      {
        ramimage[1] = 9;
        Form1->Startsubmenu->setEnabled(false);  // as while a run is under way
        Form1->exitsubmenuClick();
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(readfile("ram.dat").substr(0, 2), std::string("\0\x09", 2));
}
