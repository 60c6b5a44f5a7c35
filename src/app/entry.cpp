#include "app/entry.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/mainwindow.h"
#include "dialogs/environmentdialog.h"
#include "dialogs/soundsdialog.h"
#include "dialogs/aboutbox.h"
#include "app/braillewindows.h"
#include "base/paths.h"
#include "base/settings.h"
#include "base/texts.h"
#include "braille/brailletable.h"
#include "dialogs/inputdialog.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "screenreader/screenreader.h"
#include "ui/sessionend.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "sound/sound.h"
#include "speech/engines.h"
#include "dialogs/voicedialog.h"

namespace {

// The main window's start-up, in its order: the language, the title and
// captions, the empty screen, the flags, the voice engines, the settings and
// their marks, then the steps that load the files and open the device. A
// failing settings step is reported and skips the steps after it; the
// window opens all the same.
void startmainwindow() {
  readlanguage();
  const std::string title = windowtitle(appstate.executablepath);
  tellmainwindowcaption(title);
  mainwindow->showtitle(title);
  clearscreen();

  setstartflags();
  startenginekind(false);
  appstate.startedonce = false;

  sapi4startup();
  settingsmarks marks = mainwindow->shownmarks();
  readsettings(voiceenumeratorexists(), marks);
  mainwindow->showmarks(marks);
  startenginekind(mainwindow->usesapi5submenu->isChecked());
  mainwindow->showvoiceitem();

  readscreenreadermode();
  mainwindow->showscreenreadermode();
  readgamelanguage();
  readvoicechosen();

  // The steps below need nothing of each other but the wave bank, which
  // needs the device. A failing one is reported and the others go on: a
  // machine without a sound card must still type chords and name keys for
  // a user whose only channel is a braille display.
  auto step = [](const std::function<void()>& run) {
    try {
      run();
    } catch (const std::exception& e) {
      reportexception(e);
    }
  };
  clearramimage();
  step([] { loadramimage(); });
  step([] {
    opensounddevice();
    loadwavebank();
  });
  const std::string table = datafile("czech.zbt");
  step([&] { loadbrailletablefrom(table); });
  endprefix();
  const std::string keynames = datafile(loadtext(txt::keynamelanguage) + ".zky");
  step([&] { loadkeynamesfrom(keynames); });
}

}  // namespace

void createwindows() {
  mainwindow = new MainWindow;
  // The console's screen shows in the main window.
  screenchanged = [] { mainwindow->showscreen(); };
  try {
    startmainwindow();
  } catch (const std::exception& e) {
    reportexception(e);
  }
  createinputdialog();
  // INPUT reaches the input dialog.
  consoleinput.showinputdialog = askinputline;
  createenvironmentdialog();
  createvoicedialog();
  createsoundsdialog();
  createreviewwindow();
  createaboutbox();
  startbrailledisplay();
}

void destroywindows() {
  stopbrailledisplay();
  destroyaboutbox();
  destroyreviewwindow();
  destroysoundsdialog();
  destroyvoicedialog();
  destroyenvironmentdialog();
  consoleinput.showinputdialog = nullptr;
  destroyinputdialog();
  screenchanged = nullptr;
  delete mainwindow;
  mainwindow = nullptr;
}

namespace {

void printhelp(const pathslayout& layout) {
  std::printf(
      "Usage: zelkra [--help | --version | PROGRAM.bas]\n"
      "\n"
      "Zelkra Basic Interpreter: a talking, keyboard-only program for blind users\n"
      "that plays the card game \"Rada 21\" on an emulated braille notetaker.\n"
      "Without arguments it opens its window; Ctrl+S starts the game, Ctrl+O\n"
      "opens a BASIC program.\n"
      "\n"
      "  --help       print this text and end\n"
      "  --version    print the version and end\n"
      "  PROGRAM.bas  open the window and run this BASIC program at once\n"
      "\n"
      "Files (%s layout):\n"
      "  settings   %s\n"
      "  memory     %s\n"
      "  data       %s\n",
      layout.installed ? "installed" : "portable", layout.settingsfile.c_str(),
      layout.installed ? (layout.userdatafolder + "/ram.dat").c_str() : "ram.dat in the current folder",
      layout.installed ? layout.datafolder.c_str() : "sounds.dat and the braille files in the current folder");
}

// --help and --version answer without a window or a display; one file name
// (not beginning with "-") is a BASIC program to run once the window is
// open, taken relative to the current folder; anything else on the command
// line is refused, so that no argument (Qt's own -platform, -style ...
// among them) changes what the program does. Returns the exit code when the
// program is to end here, -1 to open the window.
int commandline(int argc, char** argv, const pathslayout& layout, std::string& programfile) {
  if (argc <= 1) return -1;
  const std::string_view first = argv[1];
  if (argc == 2 && !first.empty() && first[0] != '-') {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(argv[1], ec);
    programfile = ec ? std::string(first) : absolute.string();
    return -1;
  }
  if (argc == 2 && first == "--help") {
    printhelp(layout);
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::printf("zelkra %s\n", ZELKRA_VERSION);
    return 0;
  }
  if (first == "--help" || first == "--version")
    std::fprintf(stderr, "zelkra: %s takes no further arguments\n", argv[1]);
  else if (argc > 2 && !first.empty() && first[0] != '-')
    std::fprintf(stderr, "zelkra: one program at a time: '%s' is one too many\n", argv[2]);
  else
    std::fprintf(stderr, "zelkra: unknown argument '%s'\n", argv[1]);
  std::fprintf(stderr, "Try 'zelkra --help'.\n");
  return 2;
}

}  // namespace

namespace {

// A way out from outside the application (the session's end, a signal, the
// display gone): ram.dat is saved as Alt+F4 saves it and the application
// ends at once, from whatever wait it is in. The settings need nothing:
// every change is written when it is made. No message box can be shown
// now, so a failed save is said on standard error and in the status.
void endfromoutside(bool displaylost) {
  int status = 0;
  try {
    saveramimage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelkra: %s\n", e.what());
    status = 1;
  }
  // Without the display the window system's layer is inside exit(): the
  // sound device is left to the end of the process.
  if (!displaylost) freesoundobjects();
  endatonce(status);
}

}  // namespace

int zelkramain(int argc, char** argv) {
  const pathslayout layout = decidepaths(systempathsinput());
  std::string programfile;
  if (int code = commandline(argc, argv, layout, programfile); code >= 0) return code;
  // Qt sees the program's name only; it keeps a reference to the count.
  int qtargc = 1;
  ZelkraApplication app(qtargc, argv);
  // Ties the windows to the installed menu entry (its name and icon), as
  // Wayland desktops match them by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("cz.zelkra.Zelkra"));
  appstate.executablepath = QCoreApplication::applicationFilePath().toStdString();
  usepaths(layout);
  createwindows();
  startscreenreaderwatch();
  // Last of the start-up: its exit handler must run before the libraries'.
  watchsessionend(endfromoutside);
  mainwindow->show();
  // The program named on the command line runs once the event loop has
  // shown the window, as if opened from the menu.
  if (!programfile.empty())
    QMetaObject::invokeMethod(mainwindow, [programfile] { mainwindow->runprogramfile(programfile); },
                              Qt::QueuedConnection);
  const int result = app.exec();
  stopwatchingsessionend();
  stopscreenreaderwatch();
  return result;
}
