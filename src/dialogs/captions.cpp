/*
 * Puts a Windows-1250 caption on a control as a QString and gives the control an accessible name.
 * For buttons, groups and labels the name is derived from the text just set, without its
 * accelerator marks; a window's name keeps the text whole.
 */
#include "dialogs/captions.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "ui/qtstrings.h"

void setcaption(QDialog* window, const std::string& cp1250text) {
  // A title bar shows no accelerators; the text stays as it is.
  window->setWindowTitle(toqstring(cp1250text));
  window->setAccessibleName(toqstring(cp1250text));
}

void setcaption(QAbstractButton* button, const std::string& cp1250text) {
  button->setText(toqstring(cp1250text));
  button->setAccessibleName(withoutaccelerator(button->text()));
}

void setcaption(QGroupBox* group, const std::string& cp1250text) {
  group->setTitle(toqstring(cp1250text));
  group->setAccessibleName(withoutaccelerator(group->title()));
}

void setcaption(QLabel* label, const std::string& cp1250text) {
  label->setText(toqstring(cp1250text));
  QString name = withoutaccelerator(label->text());
  label->setAccessibleName(name);
  // The buddy takes the label's name too, so it must be set with setBuddy before this call.
  if (QWidget* buddy = label->buddy()) buddy->setAccessibleName(name);
}

QHBoxLayout* okcancelrow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(dialog);
  ok->setObjectName("okbitbtn");
  cancel = new QPushButton(dialog);
  cancel->setObjectName("cancelbitbtn");
  ok->setDefault(true);
  // Otherwise Cancel would become the default button while focused and take Enter from OK.
  cancel->setAutoDefault(false);
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}
