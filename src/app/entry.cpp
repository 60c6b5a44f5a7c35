#include "app/entry.h"

#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Unit5.h"
#include "app/Unit7.h"
#include "app/settings.h"
#include "braille/Unit2.h"
#include "platform/ui.h"
#include "review/Unit6.h"
#include "speech/Unit4.h"

void createwindows() {
  new TForm1;
  new TForm2;
  new TForm3;
  new TForm4;
  new TForm5;
  new TForm6;
  new TAboutbox;
}

void destroywindows() {
  delete Aboutbox;
  delete Form6;
  delete Form5;
  delete Form4;
  delete Form3;
  delete Form2;
  delete Form1;
  Aboutbox = nullptr;
  Form6 = nullptr;
  Form5 = nullptr;
  Form4 = nullptr;
  Form3 = nullptr;
  Form2 = nullptr;
}

int zelkramain(int argc, char** argv) {
  ZelkraApplication app(argc, argv);
  executablepath = QCoreApplication::applicationFilePath().toStdString();
  settingsfile = settingsfilefor(executablepath);
  createwindows();
  Form1->show();
  return app.exec();
}
