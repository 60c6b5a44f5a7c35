/*
 * Aboutbox stays null until the constructor runs; the main window checks this.
 */
#include "app/Unit7.h"

TAboutbox* Aboutbox = nullptr;

TAboutbox::TAboutbox(QWidget* parent) : QDialog(parent) {
  setObjectName("Aboutbox");
  Aboutbox = this;
  FormCreate();
}

void TAboutbox::FormCreate() {}
