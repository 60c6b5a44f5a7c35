#include "dialogs/environmentdialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <utility>
#include <vector>

#include "dialogs/captions.h"
#include "base/settings.h"
#include "base/texts.h"
#include "formats/cp1250.h"
#include "ui/ui.h"

// Outside the state struct: the entry creates and destroys the window, which
// no reset can do.
EnvironmentDialog* environmentdialog = nullptr;

void createenvironmentdialog() {
  environmentdialog = new EnvironmentDialog;
  environmentdialog->FormCreate();
}

void destroyenvironmentdialog() {
  delete environmentdialog;
  environmentdialog = nullptr;
}

EnvironmentDialog::EnvironmentDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("environmentdialog");
  // Wide enough for the title bar to show the whole caption.
  setMinimumWidth(320);

  languagergroup = new QGroupBox(this);
  languagergroup->setObjectName("languagergroup");
  new QVBoxLayout(languagergroup);
  languageitems = new QButtonGroup(this);
  languageitems->setExclusive(true);

  gamelanguagergroup = new QGroupBox(this);
  gamelanguagergroup->setObjectName("gamelanguagergroup");
  new QVBoxLayout(gamelanguagergroup);
  gamelanguageitems = new QButtonGroup(this);
  gamelanguageitems->setExclusive(true);
  for (int language : {czechgame, interfacegame}) {
    auto* item = new QRadioButton(gamelanguagergroup);
    item->setObjectName(language == czechgame ? "czechgameitem" : "interfacegameitem");
    gamelanguagergroup->layout()->addWidget(item);
    gamelanguageitems->addButton(item, language);
  }

  QHBoxLayout* buttons = okcancelrow(this, okbitbtn, cancelbitbtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(languagergroup);
  layout->addWidget(gamelanguagergroup);
  layout->addLayout(buttons);

  // Also a selection made by the program counts as a choice, so the dialog
  // always speaks the language of the item that is selected.
  connect(languageitems, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) languagergroupClick();
  });
}

void EnvironmentDialog::FormCreate() {
  std::vector<std::pair<std::string, int>> languages;
  TResourceLocalizer::listlanguages(languages);
  QWidget* previous = nullptr;
  for (const auto& [name, base] : languages) {
    auto* item = new QRadioButton(languagergroup);
    item->setObjectName(QStringLiteral("language%1").arg(base));
    setcaption(item, name);
    languagergroup->layout()->addWidget(item);
    languageitems->addButton(item, base);
    if (previous) setTabOrder(previous, item);
    previous = item;
  }
  for (QAbstractButton* item : gamelanguageitems->buttons()) {
    if (previous) setTabOrder(previous, item);
    previous = item;
  }
  if (previous) {
    setTabOrder(previous, okbitbtn);
    setTabOrder(okbitbtn, cancelbitbtn);
  }
  setitemindex(0);
  readlanguage();
  setcaptions();
}

void EnvironmentDialog::setcaptions() {
  setcaption(this, loadtext(txt::environmentcaption));
  setcaption(languagergroup, loadtext(txt::languagegroup));
  setcaption(gamelanguagergroup, loadtext(txt::gamelanguagegroup));
  setcaption(gamelanguageitems->button(czechgame), loadtext(txt::czechgameitem));
  setcaption(gamelanguageitems->button(interfacegame), loadtext(txt::interfacegameitem));
  setcaption(okbitbtn, loadtext(txt::okcaption));
  setcaption(cancelbitbtn, loadtext(txt::cancelcaption));
}

void EnvironmentDialog::setitemindex(int index) {
  const auto items = languageitems->buttons();
  if (index >= 0 && index < items.size()) items[index]->setChecked(true);
}

void EnvironmentDialog::languagergroupClick() {
  QAbstractButton* item = languageitems->checkedButton();
  if (!item) return;
  setlangbase(languageitems->id(item));
  setcaptions();
}

namespace {

// The item of the language base: a base that is no language's (a settings
// file edited by hand) gives the first item rather than none.
int itemof(int base) {
  const auto items = environmentdialog->languageitems->buttons();
  for (qsizetype i = 0; i < items.size(); ++i)
    if (environmentdialog->languageitems->id(items[i]) == base) return int(i);
  return 0;
}

// The language the settings file holds, which the next start will use.
int storedlanguage() {
  const int current = settingsstate.langbase;
  readlanguage();
  const int stored = settingsstate.langbase;
  setlangbase(current);
  return stored;
}

}  // namespace

void environmentsubmenucommand() {
  EnvironmentDialog* form = environmentdialog;
  if (!form || form->isVisible()) return;
  form->setitemindex(itemof(settingsstate.langbase));
  form->languagergroupClick();
  form->gamelanguageitems->button(settingsstate.gamelanguage == interfacegame ? interfacegame : czechgame)
      ->setChecked(true);
  if (QAbstractButton* item = form->languageitems->checkedButton()) item->setFocus();
  if (form->exec() != QDialog::Accepted) return;
  // Before the language is written: a change of either forgets the voice
  // chosen for the game's old language.
  setgamelanguage(form->gamelanguageitems->checkedId());
  writegamelanguage();
  // Told whenever the next start will look different: also after a Cancel
  // that kept another language for this run, and when a base that is no
  // language's (which shows empty texts) became the first item's.
  const int before = storedlanguage();
  writelanguage();
  if (settingsstate.langbase != before) showmessage(loadtext(txt::restartnotice));
}
