// The screen review window. Its controls and handlers arrive with its own feature; it is created
// at start-up in its place in the window order.
#pragma once
#include <QDialog>

class ReviewWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ReviewWindow(QWidget* parent = nullptr);
  void FormCreate();
};
extern ReviewWindow* reviewwindow;
