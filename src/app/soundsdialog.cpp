/*
 * The latest dialog constructed becomes the global one, null until then.
 */
#include "app/soundsdialog.h"

SoundsDialog* soundsdialog = nullptr;

SoundsDialog::SoundsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("soundsdialog");
  soundsdialog = this;
  FormCreate();
}

void SoundsDialog::FormCreate() {}
