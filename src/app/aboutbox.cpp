/*
 * The constructor stores the dialog in aboutbox, then calls FormCreate.
 */
#include "app/aboutbox.h"

AboutBox* aboutbox = nullptr;

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutbox");
  aboutbox = this;
  FormCreate();
}

void AboutBox::FormCreate() {}
