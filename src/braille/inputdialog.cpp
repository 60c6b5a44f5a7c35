/*
 * Publishes the newly built dialog in a global pointer before running FormCreate.
 */
#include "braille/inputdialog.h"

InputDialog* inputdialog = nullptr;

InputDialog::InputDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("inputdialog");
  inputdialog = this;
  FormCreate();
}

void InputDialog::FormCreate() {}
