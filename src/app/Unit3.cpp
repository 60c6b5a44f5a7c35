/*
 * Builds the dialog and publishes it in Form3 before FormCreate runs.
 */
#include "app/Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3(QWidget* parent) : QDialog(parent) {
  setObjectName("Form3");
  Form3 = this;
  FormCreate();
}

void TForm3::FormCreate() {}
