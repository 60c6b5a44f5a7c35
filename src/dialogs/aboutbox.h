// The about box: the program's icon, name and version.
#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

class AboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit AboutBox(QWidget* parent = nullptr);
  void FormCreate();

  QLabel* ProgramIcon;
  QLabel* ProductName;
  QLabel* Version;
  QLabel* Copyright;  // fixed text, the same in every language
  QLabel* Comments;   // empty
  QPushButton* OKButton;
};
extern AboutBox* aboutbox;
// The entry creates the dialog and destroys it; aboutbox is the one instance.
void createaboutbox();
void destroyaboutbox();

// The number the Version label shows after the localized word for version,
// the project's version (also of --version and the package).
inline constexpr const char* programversion = ZELKRA_VERSION;
