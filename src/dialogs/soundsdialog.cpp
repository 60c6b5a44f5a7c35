#include "dialogs/soundsdialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/captions.h"
#include "base/settings.h"
#include "base/texts.h"
#include "ui/ui.h"
#include "sound/sound.h"
#include "speech/engines.h"
#include "dialogs/voicedialog.h"

// Outside the state struct: the entry creates and destroys the window, which
// no reset can do.
SoundsDialog* soundsdialog = nullptr;

void createsoundsdialog() {
  soundsdialog = new SoundsDialog;
  soundsdialog->FormCreate();
}

void destroysoundsdialog() {
  delete soundsdialog;
  soundsdialog = nullptr;
}

int trackbarvolume(int position) { return position * 100 - 10000; }

int volumeposition(int volume) {
  // Widened first: the settings file may hold any integer.
  const long long position = (static_cast<long long>(volume) + 10000) / 100;
  return static_cast<int>(std::clamp<long long>(position, 0, 100));
}

SoundsDialog::SoundsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("soundsdialog");
  // Wide enough for the title bar to show the whole caption.
  setMinimumWidth(320);

  voicecheckbox = new QCheckBox(this);
  voicecheckbox->setObjectName("voicecheckbox");
  zelkrasoundschk = new QCheckBox(this);
  zelkrasoundschk->setObjectName("zelkrasoundschk");
  sndvoltrackbar = new QSlider(Qt::Horizontal, this);
  sndvoltrackbar->setObjectName("sndvoltrackbar");
  sndvoltrackbar->setRange(0, 100);
  sndvoltrackbar->setSingleStep(1);
  sndvoltrackbar->setPageStep(10);
  sndvoltrackbar->setTickPosition(QSlider::TicksBelow);
  sndvoltrackbar->setTickInterval(10);
  sndvolstatic = new QLabel(this);
  sndvolstatic->setObjectName("sndvolstatic");
  sndvolstatic->setBuddy(sndvoltrackbar);
  QHBoxLayout* buttons = okcancelrow(this, okbitbtn, cancelbitbtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(voicecheckbox);
  layout->addWidget(zelkrasoundschk);
  layout->addWidget(sndvolstatic);
  layout->addWidget(sndvoltrackbar);
  layout->addLayout(buttons);
  setTabOrder(voicecheckbox, zelkrasoundschk);
  setTabOrder(zelkrasoundschk, sndvoltrackbar);
  setTabOrder(sndvoltrackbar, okbitbtn);
  setTabOrder(okbitbtn, cancelbitbtn);

  connect(sndvoltrackbar, &QSlider::valueChanged, this, &SoundsDialog::sndvoltrackbarChange);
  connect(zelkrasoundschk, &QCheckBox::toggled, this, &SoundsDialog::zelkrasoundschkClick);
}

void SoundsDialog::FormCreate() {
  setcaption(this, loadtext(txt::soundscaption));
  setcaption(voicecheckbox, loadtext(txt::usevoice));
  setcaption(zelkrasoundschk, loadtext(txt::zelkrasounds));
  setcaption(sndvolstatic, loadtext(txt::soundvolume));
  setcaption(okbitbtn, loadtext(txt::okcaption));
  setcaption(cancelbitbtn, loadtext(txt::cancelcaption));
}

void SoundsDialog::sndvoltrackbarChange() {
  setsndvolume(trackbarvolume(sndvoltrackbar->value()));
  // Only the user moves the track bar while the dialog is in front; the
  // opening sets it while the dialog is still hidden.
  if (isVisible() && isActiveWindow()) playtones({1000}, 100, 1);
}

void SoundsDialog::zelkrasoundschkClick() { sndvoltrackbar->setEnabled(zelkrasoundschk->isChecked()); }

namespace {

// Turning the voice on needs a voice to speak with: a list is filled and
// one selected and saved. False when there is none.
bool allowvoice() {
  if (!voiceenumeratorexists()) return false;
  fillvoicelist();
  // An engine that lists no voice would leave the voice on and silent.
  if (!voicedialog || voicedialog->voicelist->count() == 0) return false;
  selectvoice();
  savevoicesettings();
  return true;
}

}  // namespace

void soundssubmenucommand(const std::function<void(bool)>& voiceset) {
  SoundsDialog* form = soundsdialog;
  if (!form || form->isVisible()) return;
  form->voicecheckbox->setChecked(settingsstate.voiceallowed);
  form->zelkrasoundschk->setChecked(settingsstate.zelkrasounds);
  form->zelkrasoundschkClick();
  form->sndvoltrackbar->setValue(volumeposition(settingsstate.sndvolume));
  // Always a whole step of the track bar, also when the position was
  // already there from an earlier opening.
  setsndvolume(trackbarvolume(form->sndvoltrackbar->value()));
  const int rememberedvolume = settingsstate.sndvolume;
  form->voicecheckbox->setFocus();
  if (form->exec() != QDialog::Accepted) {
    setsndvolume(rememberedvolume);
    return;
  }
  if (form->voicecheckbox->isChecked() && !settingsstate.voiceallowed && !allowvoice()) {
    form->voicecheckbox->setChecked(false);
    showmessage(loadtext(txt::novoices));
  }
  setvoiceallowed(form->voicecheckbox->isChecked());
  voiceset(settingsstate.voiceallowed);
  setzelkrasounds(form->zelkrasoundschk->isChecked());
  writesettings();
}
