#include "app/entry.h"

#include "app/mainwindow.h"
#include "app/environmentdialog.h"
#include "app/soundsdialog.h"
#include "app/aboutbox.h"
#include "app/braillewindows.h"
#include "base/settings.h"
#include "braille/inputdialog.h"
#include "platform/screenreader.h"
#include "platform/ui.h"
#include "review/reviewwindow.h"
#include "speech/voicedialog.h"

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

int zelkramain(int argc, char** argv) {
  ZelkraApplication app(argc, argv);
  appstate.executablepath = QCoreApplication::applicationFilePath().toStdString();
  settingsstate.settingsfile = settingsfilefor(appstate.executablepath);
  createwindows();
  startscreenreaderwatch();
  mainwindow->show();
  const int result = app.exec();
  stopscreenreaderwatch();
  return result;
}
