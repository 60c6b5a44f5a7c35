// The input dialog. Its controls and handlers arrive with its own feature; it is created
// at start-up in its place in the window order.
#pragma once
#include <QDialog>

class InputDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InputDialog(QWidget* parent = nullptr);
  void FormCreate();
};
extern InputDialog* inputdialog;
