// The environment dialog: the interface language and the card game's
// language (the notetaker's Czech or the interface language). The dialog shows itself in
// the language being chosen, and every text fetched afterwards follows it;
// the captions set at start-up follow at the next start.
#pragma once
#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

class EnvironmentDialog : public QDialog {
  Q_OBJECT
 public:
  explicit EnvironmentDialog(QWidget* parent = nullptr);
  void FormCreate();

  // The radio group: one button per language, its id the language's base.
  QGroupBox* languagergroup;
  QButtonGroup* languageitems;
  // The game's language: two items, their ids the gamelanguage values.
  QGroupBox* gamelanguagergroup;
  QButtonGroup* gamelanguageitems;
  QPushButton* okbitbtn;
  QPushButton* cancelbitbtn;

  // Selects the item of that index, if there is one.
  void setitemindex(int index);
  // langbase becomes the selected item's base, and the dialog is captioned
  // again in that language.
  void languagergroupClick();

 private:
  void setcaptions();
};
extern EnvironmentDialog* environmentdialog;
// The entry creates the dialog and destroys it; environmentdialog is the one instance.
void createenvironmentdialog();
void destroyenvironmentdialog();

// The Environment menu command: shows the dialog; OK stores the language
// and, after a change, says that it applies at the next start; it stores the
// game's language too, which the next Start of the game follows.
void environmentsubmenucommand();
