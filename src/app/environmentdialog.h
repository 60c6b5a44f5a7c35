// The environment dialog. Its controls and handlers arrive with its own feature; it is created
// at start-up in its place in the window order.
#pragma once
#include <QDialog>

class EnvironmentDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EnvironmentDialog(QWidget* parent = nullptr);
  void FormCreate();
};
extern EnvironmentDialog* environmentdialog;
