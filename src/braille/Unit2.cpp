/*
 * Sets up a dialog and records it in the global Form2.
 */
#include "braille/Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName("Form2");
  Form2 = this;
  FormCreate();
}

void TForm2::FormCreate() {}
