/*
 * Runs the modal dialog in which the user picks a speaking voice and tunes its pitch, speed and
 * volume, with each control spoken as it is entered. A voice passes through three steps: a list
 * row becomes current, recordmode records it, and selectvoice creates the engine and gives the
 * track bars its ranges. From then on a moved track bar retunes the engine through a text tag. The
 * settings functions work on the dialog's own widgets, also while it is hidden, so the dialog must
 * be created before they are used.
 */
#include "dialogs/voicedialog.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "base/settings.h"
#include "base/texts.h"
#include "ui/qtstrings.h"
#include "ui/ui.h"
#include "modulestate/modulestate.h"
#include "speech/engines.h"
#include "speech/speechfront.h"

// Outside the state struct: the entry creates and destroys the window, which
// no reset can do.
VoiceDialog* voicedialog = nullptr;
voicedialogstatetype voicedialogstate;

// Assigning a fresh object returns every field to its initial value, the main window's caption
// included, so tellmainwindowcaption has to be called again after a reset.
void voicedialogstatetype::reset() { *this = voicedialogstatetype(); }

namespace {
// The initialiser is there for its side effect of registering the reset; the bool itself is not
// read here.
const bool voicedialogstateregistered = registerreset([] { voicedialogstate.reset(); });
}  // namespace

namespace {

// The form becomes the widget's parent and so deletes it. Positions are absolute within the form;
// there is no layout to adjust them.
template <typename W>
W* place(VoiceDialog* form, const char* name, int left, int top, int width, int height) {
  auto* w = new W(form);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

QLabel* label(VoiceDialog* form, const char* name, int left, int top, QWidget* buddy) {
  auto* l = place<QLabel>(form, name, left, top, 150, 16);
  l->setBuddy(buddy);
  return l;
}

// Starts disabled: until showranges has an engine's limits there is nothing meaningful to move.
QSlider* trackbar(VoiceDialog* form, const char* name, int left, int top) {
  auto* tb = place<QSlider>(form, name, left, top, 150, 45);
  tb->setOrientation(Qt::Horizontal);
  tb->setTickPosition(QSlider::TicksBelow);
  tb->setEnabled(false);
  return tb;
}

// As a voice says them: without the accelerator marks.
std::string caption(const QLabel* l) { return fromqstring(withoutaccelerator(l->text())); }
std::string caption(const QPushButton* b) { return fromqstring(withoutaccelerator(b->text())); }

// Needs voicedialog to exist. Gives an empty string when no row is current, so callers then speak
// the label alone or write an empty name.
std::string selectedvoicetext() {
  QListWidgetItem* item = voicedialog->voicelist->currentItem();
  return item ? fromqstring(item->text()) : std::string();
}

}  // namespace

VoiceDialog::VoiceDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("voicedialog");
  resize(521, 388);
  voicelist = place<QListWidget>(this, "voicelist", 80, 64, 121, 97);
  voicestatic = label(this, "voicestatic", 80, 48, voicelist);
  pitchtb = trackbar(this, "pitchtb", 256, 64);
  pitchstatic = label(this, "pitchstatic", 256, 48, pitchtb);
  speedtb = trackbar(this, "speedtb", 256, 121);
  speedstatic = label(this, "speedstatic", 256, 104, speedtb);
  volumetb = trackbar(this, "volumetb", 256, 184);
  volumestatic = label(this, "volumestatic", 256, 168, volumetb);
  pitchstatic->setEnabled(false);
  speedstatic->setEnabled(false);
  volumestatic->setEnabled(false);
  vyberhlasbitbtn = place<QPushButton>(this, "vyberhlasbitbtn", 80, 256, 105, 25);
  closebitbtn = place<QPushButton>(this, "closebitbtn", 264, 256, 75, 25);
  vyberhlasbitbtn->setDefault(true);
  vyberhlasbitbtn->setAutoDefault(true);
  // Keeps vyberhlasbitbtn the default button also while closebitbtn has the focus.
  closebitbtn->setAutoDefault(false);
  setTabOrder(voicelist, pitchtb);
  setTabOrder(pitchtb, speedtb);
  setTabOrder(speedtb, volumetb);
  setTabOrder(volumetb, vyberhlasbitbtn);
  setTabOrder(vyberhlasbitbtn, closebitbtn);

  connect(vyberhlasbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(closebitbtn, &QPushButton::clicked, this, &QDialog::reject);
  // Fires for moves by keyboard, mouse or program alike; code that fills the list or sets the row
  // blocks the signal and calls recordmode itself, once.
  connect(voicelist, &QListWidget::currentRowChanged, this, [] { recordmode(); });
  // A click on the voice already selected moves no row, yet it is a click.
  connect(voicelist, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (voicelist->row(item) == pressedrow) recordmode();
  });
  // Mouse presses in a list arrive at its viewport, not at the list. The filter notes the row
  // before the press moves it: with row 2 current, a click on row 2 finds pressedrow equal and
  // records it, while a click on row 3 is left to currentRowChanged.
  voicelist->viewport()->installEventFilter(this);
  for (QSlider* tb : {pitchtb, speedtb, volumetb})
    connect(tb, &QSlider::valueChanged, this, [this, tb] { trackbarChange(tb); });
  for (QWidget* w : std::initializer_list<QWidget*>{voicelist, pitchtb, speedtb, volumetb,
                                                    vyberhlasbitbtn, closebitbtn})
    w->installEventFilter(this);
}

// voicedialog is set before FormCreate runs, because fillvoicelist, called from there, returns at
// once while the pointer is null.
VoiceDialog* createvoicedialog() {
  voicedialog = new VoiceDialog;
  voicedialog->FormCreate();
  return voicedialog;
}

void destroyvoicedialog() {
  delete voicedialog;
  voicedialog = nullptr;
}

// Kept for Voicesubmenucommand, which speaks it when the dialog is closed without choosing a
// voice.
void tellmainwindowcaption(const std::string& caption) { voicedialogstate.mainwindowcaption = caption; }

void VoiceDialog::FormCreate() {
  connectsystemvoice();
  setWindowTitle(toqstring(loadtext(txt::voicecaption)));
  voicestatic->setText(toqstring(loadtext(txt::voiceslabel)));
  pitchstatic->setText(toqstring(loadtext(txt::pitchlabel)));
  speedstatic->setText(toqstring(loadtext(txt::speedlabel)));
  volumestatic->setText(toqstring(loadtext(txt::volumelabel)));
  vyberhlasbitbtn->setText(toqstring(loadtext(txt::choosevoice)));
  closebitbtn->setText(toqstring(loadtext(txt::closecaption)));
  // The list and the track bars are named by their labels, as they read.
  for (QLabel* l : {voicestatic, pitchstatic, speedstatic, volumestatic})
    if (l->buddy()) l->buddy()->setAccessibleName(withoutaccelerator(l->text()));
  // The stored permission has to reach settingsstate before the next line tests it; when the voice
  // is off, the list stays empty.
  setvoiceallowed(readvoiceallowed());
  if (settingsstate.voiceallowed) fillvoicelist();
}

bool VoiceDialog::event(QEvent* e) {
  // Announced after the focus has settled, as the list takes the focus before
  // the dialog introduces itself.
  if (e->type() == QEvent::WindowActivate)
    QMetaObject::invokeMethod(this, &VoiceDialog::FormActivate, Qt::QueuedConnection);
  return QDialog::event(e);
}

// Only observes: the event goes on to the watched widget through the base class's answer.
bool VoiceDialog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == voicelist->viewport() && e->type() == QEvent::MouseButtonPress)
    pressedrow = voicelist->currentRow();
  // The window coming back to the front is not a control being entered.
  if (e->type() == QEvent::FocusIn &&
      static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason) {
    if (watched == voicelist)
      voicelistEnter();
    else if (watched == pitchtb || watched == speedtb || watched == volumetb)
      trackbarEnter(static_cast<QSlider*>(watched));
    else if (watched == vyberhlasbitbtn || watched == closebitbtn)
      buttonEnter(static_cast<QPushButton*>(watched));
  }
  return QDialog::eventFilter(watched, e);
}

// Runs from the event queue, so the window may have been closed or lost the front since the
// activation; then nothing is said.
void VoiceDialog::FormActivate() {
  if (!isVisible() || !isActiveWindow()) return;
  speakwait(loadtext(txt::voicecaption), speechkind::focus);
  speakwait(caption(voicestatic) + " " + selectedvoicetext(), speechkind::focus);
  // The announcement waits for speech, and the dialog may have been closed
  // meanwhile: a closed dialog has not announced itself for its next opening.
  if (isVisible()) voicedialogstate.voicedlgactivated = true;
}

// Both buttons end here. Clearing the flag keeps the list's first focus at the next opening silent
// until FormActivate has introduced the dialog.
void VoiceDialog::done(int result) {
  voicedialogstate.voicedlgactivated = false;
  QDialog::done(result);
}

// Before the dialog has introduced itself this stays silent, since FormActivate reads the same
// label and voice and they would be heard twice.
void VoiceDialog::voicelistEnter() {
  if (!voicedialogstate.voicedlgactivated) return;
  if (isActiveWindow()) resetvoiceengine();
  speakwait(caption(voicestatic) + " " + selectedvoicetext(), speechkind::focus);
}

namespace {
QLabel* labelof(VoiceDialog& f, QSlider* tb) {
  return tb == f.pitchtb ? f.pitchstatic : tb == f.speedtb ? f.speedstatic : f.volumestatic;
}
}  // namespace

void VoiceDialog::trackbarEnter(QSlider* tb) {
  if (isActiveWindow()) resetvoiceengine();
  speakwait(caption(labelof(*this, tb)) + " " + std::to_string(tb->value()), speechkind::focus);
}

void VoiceDialog::buttonEnter(QPushButton* button) {
  if (isActiveWindow()) resetvoiceengine();
  speakwait(caption(button), speechkind::focus);
}

// Builds the control tag for the engine. Speed and pitch go in as they stand, so speed 150 gives
// \Spd=150\, while volume is multiplied by 256, so position 100 gives \Vol=25600\.
std::string trackbartag(const VoiceDialog& form, const QSlider* tb, int position) {
  if (tb == form.speedtb) return "\\Spd=" + std::to_string(position) + "\\";
  if (tb == form.pitchtb) return "\\Pit=" + std::to_string(position) + "\\";
  return "\\Vol=" + std::to_string(long(position) * 256) + "\\";
}

// Runs for values set by the program too: the engine is retuned each time, but the number is
// spoken only while the dialog is in front, so loading settings in the background is silent.
void VoiceDialog::trackbarChange(QSlider* tb) {
  int position = tb->value();
  retunevoiceengine(trackbartag(*this, tb, position));
  if (isActiveWindow()) speakwait(std::to_string(position), speechkind::slidervalue);
}

void VoiceDialog::showranges(const voiceranges& ranges) {
  for (auto [tb, setting] : {std::pair{speedtb, &ranges.speed}, std::pair{pitchtb, &ranges.pitch},
                             std::pair{volumetb, &ranges.volume}}) {
    // An attribute the engine does not have keeps its track bar as it was.
    if (!*setting) continue;
    // The range goes first because a slider clamps its value to the range in force. An old value
    // outside the new range is moved inside and signalled: 50 under a range of 100 to 400 becomes
    // 100, so trackbarChange may run twice here.
    tb->setRange((*setting)->minimum, (*setting)->maximum);
    tb->setValue((*setting)->position);
    if ((*setting)->tickinterval) tb->setTickInterval(*(*setting)->tickinterval);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{speedtb, speedstatic, pitchtb, pitchstatic, volumetb,
                                                    volumestatic})
    w->setEnabled(true);
}

// Refills the list and selects the preselected voice. With none to preselect, no row is current
// and nothing is recorded.
void fillvoicelist() {
  if (voicedialog == nullptr) return;
  QListWidget* list = voicedialog->voicelist;
  std::vector<std::string> names = voicenames();
  {
    // Clearing the list can change the current row, which would run recordmode on a list half
    // rebuilt.
    QSignalBlocker quiet(list);
    list->clear();
    for (const std::string& name : names) list->addItem(toqstring(name));
  }
  int preselected = preselectedvoice(names);
  if (preselected < 0) return;
  {
    QSignalBlocker quiet(list);
    list->setCurrentRow(preselected);
  }
  recordmode();
}

// Takes the list's current row as the voice to use. The row is recorded even when the dialog is
// hidden or behind; resetting the engine and speaking the name are for a dialog in front.
void recordmode() {
  if (!voiceenumeratorexists() || voicedialog == nullptr) return;
  QListWidget* list = voicedialog->voicelist;
  int row = list->currentRow();
  if (row < 0) return;
  bool active = voicedialog->isActiveWindow();
  if (active) resetvoiceengine();
  recordvoice(row);
  if (active) speakwait(fromqstring(list->item(row)->text()), speechkind::listitem);
}

// If no engine could be created, ranges is empty and the track bars keep their state.
void selectvoice() {
  std::optional<voiceranges> ranges = createvoiceengine();
  if (ranges && voicedialog != nullptr) voicedialog->showranges(*ranges);
}

// Reads straight from the widgets, so voicedialog must exist and the list and track bars must
// already show what is to be stored.
void savevoicesettings() {
  writevoiceperson(selectedvoicetext());
  writevoicepitch(voicedialog->pitchtb->value());
  writevoicespeed(voicedialog->speedtb->value());
  writevoicevolume(voicedialog->volumetb->value());
}

// Does nothing without a stored voice name. The name is matched whole but without regard to case,
// and the first match wins; a stored voice that is not in the list ends the program after a
// message.
void loadvoicesettings() {
  if (!settingsstate.voiceallowed) return;
  std::string person = readvoiceperson();
  if (person.empty()) return;
  QListWidget* list = voicedialog->voicelist;
  QString wanted = toqstring(person);
  int found = -1;
  for (int i = 0; i < list->count() && found < 0; ++i)
    if (list->item(i)->text().compare(wanted, Qt::CaseInsensitive) == 0) found = i;
  if (found < 0) {
    showmessage(loadtext(txt::voicemissing) + " " + person);
    endatonce();
  }
  {
    QSignalBlocker quiet(list);
    list->setCurrentRow(found);
  }
  recordmode();
  selectvoice();
  // The stored values come last: selectvoice has just set the engine's ranges and its own
  // positions, which would overwrite them. A value outside the new range is clamped, so 170 under
  // a maximum of 150 becomes 150.
  voicedialog->pitchtb->setValue(readvoicepitch());
  voicedialog->speedtb->setValue(readvoicespeed());
  voicedialog->volumetb->setValue(readvoicevolume());
}

bool selectlanguagevoice(const std::string& code) {
  const int row = languagevoice(code);
  if (row < 0 || voicedialog == nullptr) return false;
  QListWidget* list = voicedialog->voicelist;
  // The row comes from languagevoice, not from the list, which may be empty because the voice was
  // off at start-up; then the answer is false and nothing changes.
  if (row >= list->count()) return false;
  {
    QSignalBlocker quiet(list);
    list->setCurrentRow(row);
  }
  recordmode();
  selectvoice();
  // The user's pitch, speed and volume, as loadvoicesettings sets them.
  voicedialog->pitchtb->setValue(readvoicepitch());
  // Nothing is written here, so the voice in the settings stays the one the user saved.
  voicedialog->speedtb->setValue(readvoicespeed());
  voicedialog->volumetb->setValue(readvoicevolume());
  return true;
}

void Voicesubmenucommand() {
  if (!settingsstate.voiceallowed) {
    showmessage(loadtext(txt::voicenotallowed));
    return;
  }
  // Without a ready engine, one is created and its voice and positions stored first, so that
  // loadvoicesettings reads back values that belong to it.
  if (!speechstate.voiceready) {
    selectvoice();
    savevoicesettings();
  }
  loadvoicesettings();
  voicedialog->voicelist->setFocus();
  if (voicedialog->exec() == QDialog::Accepted) {
    savevoicesettings();
    // The voice stays the user's, also for a game in another language.
    writevoicechosen(true);
    // Moving through the list only records a row; the engine for the chosen voice is created here,
    // and the values just saved are put back on its track bars.
    loadvoicesettings();
    speakwait(loadtext(txt::voiceselected));
  } else {
    speakwait(voicedialogstate.mainwindowcaption, speechkind::focus);
  }
}
