#include "app/entry.h"

#include <cstdio>
#include <string_view>

#include "app/mainwindow.h"
#include "dialogs/environmentdialog.h"
#include "dialogs/soundsdialog.h"
#include "dialogs/aboutbox.h"
#include "app/braillewindows.h"
#include "base/paths.h"
#include "dialogs/inputdialog.h"
#include "screenreader/screenreader.h"
#include "ui/ui.h"
#include "review/reviewwindow.h"
#include "dialogs/voicedialog.h"

void createwindows() {
  new MainWindow;
  new InputDialog;
  new EnvironmentDialog;
  new VoiceDialog;
  new SoundsDialog;
  new ReviewWindow;
  new AboutBox;
  startbrailledisplay();
}

void destroywindows() {
  stopbrailledisplay();
  delete aboutbox;
  delete reviewwindow;
  delete soundsdialog;
  delete voicedialog;
  delete environmentdialog;
  delete inputdialog;
  delete mainwindow;
  aboutbox = nullptr;
  reviewwindow = nullptr;
  soundsdialog = nullptr;
  voicedialog = nullptr;
  environmentdialog = nullptr;
  inputdialog = nullptr;
}

namespace {

void printhelp(const pathslayout& layout) {
  std::printf(
      "Usage: zelkra [--help | --version]\n"
      "\n"
      "Zelkra Basic Interpreter: a talking, keyboard-only program for blind users\n"
      "that plays the card game \"Rada 21\" on an emulated braille notetaker.\n"
      "Without arguments it opens its window; Ctrl+S starts the game.\n"
      "\n"
      "  --help     print this text and end\n"
      "  --version  print the version and end\n"
      "\n"
      "Files (%s layout):\n"
      "  settings   %s\n"
      "  memory     %s\n"
      "  data       %s\n",
      layout.installed ? "installed" : "portable", layout.settingsfile.c_str(),
      layout.installed ? (layout.userdatafolder + "/ram.dat").c_str() : "ram.dat in the current folder",
      layout.installed ? layout.datafolder.c_str() : "sounds.dat and the braille files in the current folder");
}

// --help and --version answer without a window or a display; anything else
// on the command line is refused, so that no argument (Qt's own -platform,
// -style ... among them) changes what the program does. Returns the exit
// code when the program is to end here, -1 to open the window.
int commandline(int argc, char** argv, const pathslayout& layout) {
  if (argc <= 1) return -1;
  const std::string_view first = argv[1];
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
  else
    std::fprintf(stderr, "zelkra: unknown argument '%s'\n", argv[1]);
  std::fprintf(stderr, "Try 'zelkra --help'.\n");
  return 2;
}

}  // namespace

int zelkramain(int argc, char** argv) {
  const pathslayout layout = decidepaths(systempathsinput());
  if (int code = commandline(argc, argv, layout); code >= 0) return code;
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
  mainwindow->show();
  const int result = app.exec();
  stopscreenreaderwatch();
  return result;
}
