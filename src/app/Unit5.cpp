/*
 * Builds the dialog and sets Form5 before it calls FormCreate.
 */
#include "app/Unit5.h"

TForm5* Form5 = nullptr;

TForm5::TForm5(QWidget* parent) : QDialog(parent) {
  setObjectName("Form5");
  Form5 = this;
  FormCreate();
}

void TForm5::FormCreate() {}
