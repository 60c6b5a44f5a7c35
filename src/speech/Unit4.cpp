#include "speech/Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  Form4 = this;
  FormCreate();
}

void TForm4::FormCreate() {}

void Voicesubmenucommand() {}
void loadvoicesettings() {}
void savevoicesettings() {}
