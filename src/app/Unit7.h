// The about box. Its controls and handlers arrive with its own feature; it is created
// at start-up in its place in the window order.
#pragma once
#include <QDialog>

class TAboutbox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutbox(QWidget* parent = nullptr);
  void FormCreate();
};
extern TAboutbox* Aboutbox;
