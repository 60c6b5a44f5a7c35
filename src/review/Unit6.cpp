/*
 * The constructor publishes the dialog in Form6 before calling FormCreate, which does nothing.
 */
#include "review/Unit6.h"

TForm6* Form6 = nullptr;

TForm6::TForm6(QWidget* parent) : QDialog(parent) {
  setObjectName("Form6");
  Form6 = this;
  FormCreate();
}

void TForm6::FormCreate() {}
