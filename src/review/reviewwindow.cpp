#include "review/reviewwindow.h"

ReviewWindow* reviewwindow = nullptr;

ReviewWindow::ReviewWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("reviewwindow");
  reviewwindow = this;
  FormCreate();
}

void ReviewWindow::FormCreate() {}
