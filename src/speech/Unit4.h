// The voice settings dialog.
#pragma once
#include <QDialog>

class TForm4 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm4(QWidget* parent = nullptr);
  void FormCreate();
};
extern TForm4* Form4;

// The Voice menu command of the main window.
void Voicesubmenucommand();
void loadvoicesettings();
void savevoicesettings();
