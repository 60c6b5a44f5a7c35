/*
 * Constructing the dialog stores it in the global pointer before FormCreate runs.
 */
#include "app/environmentdialog.h"

EnvironmentDialog* environmentdialog = nullptr;

EnvironmentDialog::EnvironmentDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("environmentdialog");
  environmentdialog = this;
  FormCreate();
}

void EnvironmentDialog::FormCreate() {}
