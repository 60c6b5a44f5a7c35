/*
 * Builds the voice settings dialog, speaks its controls as they gain focus, and keeps the chosen
 * voice and slider values in the settings file. The menu command loads the saved values, runs the
 * dialog and, once it is accepted, saves and loads them again. Focus events go through eventFilter
 * to the enter handlers, slider moves to trackbarChange, which gives the engine a control tag. The
 * saving and loading functions reach the widgets through Form4, so the dialog must be constructed
 * before they run.
 */
#include "speech/Unit4.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include "app/settings.h"
#include "app/texts.h"
#include "platform/cp1250.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "speech/engines.h"
#include "speech/speechfront.h"

TForm4* Form4 = nullptr;
bool voicedlgactivated = false;
std::string worddelimiters;

namespace {

template <typename W>
W* place(TForm4* form, const char* name, int left, int top, int width, int height) {
  auto* w = new W(form);
  w->setObjectName(name);
  w->setGeometry(left, top, width, height);
  return w;
}

// The buddy must exist already, which is why the constructor creates a control before its label.
QLabel* label(TForm4* form, const char* name, int left, int top, QWidget* buddy) {
  auto* l = place<QLabel>(form, name, left, top, 150, 16);
  l->setBuddy(buddy);
  return l;
}

QSlider* trackbar(TForm4* form, const char* name, int left, int top) {
  auto* tb = place<QSlider>(form, name, left, top, 150, 45);
  tb->setOrientation(Qt::Horizontal);
  tb->setTickPosition(QSlider::TicksBelow);
  tb->setEnabled(false);
  return tb;
}

std::string caption(const QLabel* l) { return fromqstring(l->text()); }
std::string caption(const QPushButton* b) { return fromqstring(b->text()); }

std::string selectedvoicetext() {
  QListWidgetItem* item = Form4->voicelist->currentItem();
  return item ? fromqstring(item->text()) : std::string();
}

}  // namespace

TForm4::TForm4(QWidget* parent) : QDialog(parent) {
  setObjectName("Form4");
  // Set before FormCreate runs, since code called while the list is being filled may reach the
  // dialog through the global, as selectedvoicetext does.
  Form4 = this;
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
  closebitbtn->setAutoDefault(false);
  setTabOrder(voicelist, pitchtb);
  setTabOrder(pitchtb, speedtb);
  setTabOrder(speedtb, volumetb);
  setTabOrder(volumetb, vyberhlasbitbtn);
  setTabOrder(vyberhlasbitbtn, closebitbtn);

  connect(vyberhlasbitbtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(closebitbtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(voicelist, &QListWidget::currentRowChanged, this, [] { recordmode(); });
  for (QSlider* tb : {pitchtb, speedtb, volumetb})
    connect(tb, &QSlider::valueChanged, this, [this, tb] { trackbarChange(tb); });
  for (QWidget* w : std::initializer_list<QWidget*>{voicelist, pitchtb, speedtb, volumetb,
                                                    vyberhlasbitbtn, closebitbtn})
    w->installEventFilter(this);
  FormCreate();
}

void TForm4::FormCreate() {
  connectsystemvoice();
  setWindowTitle(toqstring(loadtext(11)));
  voicestatic->setText(toqstring(loadtext(12)));
  pitchstatic->setText(toqstring(loadtext(13)));
  speedstatic->setText(toqstring(loadtext(14)));
  volumestatic->setText(toqstring(loadtext(15)));
  vyberhlasbitbtn->setText(toqstring(loadtext(16)));
  closebitbtn->setText(toqstring(loadtext(17)));
  voiceallowed = readprofilebool(settingsfile, "voice", "voiceallowed", true);
  if (voiceallowed) fillvoicelist();
  worddelimiters = std::string("\r ,");
}

bool TForm4::event(QEvent* e) {
  // Announced after the focus has settled, as the list takes the focus before
  // the dialog introduces itself.
  if (e->type() == QEvent::WindowActivate)
    QMetaObject::invokeMethod(this, &TForm4::FormActivate, Qt::QueuedConnection);
  return QDialog::event(e);
}

bool TForm4::eventFilter(QObject* watched, QEvent* e) {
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

// Runs from the event queue, so the dialog may have been hidden or deactivated since the event; it
// then says nothing. The flag is set after the announcement, because the list's first focus would
// otherwise speak the same item a second time.
void TForm4::FormActivate() {
  if (!isVisible() || !isActiveWindow()) return;
  speakwait(loadtext(11));
  speakwait(caption(voicestatic) + " " + selectedvoicetext());
  voicedlgactivated = true;
}

// Both accept and reject end here, so with either result voicelistEnter is silent again until the
// next showing has been introduced.
void TForm4::done(int result) {
  voicedlgactivated = false;
  QDialog::done(result);
}

void TForm4::voicelistEnter() {
  if (!voicedlgactivated) return;
  if (isActiveWindow() && ttsengine) ttsengine->audioreset();
  speakwait(caption(voicestatic) + " " + selectedvoicetext());
}

namespace {
QLabel* labelof(TForm4& f, QSlider* tb) {
  return tb == f.pitchtb ? f.pitchstatic : tb == f.speedtb ? f.speedstatic : f.volumestatic;
}
}  // namespace

void TForm4::trackbarEnter(QSlider* tb) {
  if (isActiveWindow() && ttsengine) ttsengine->audioreset();
  speakwait(caption(labelof(*this, tb)) + " " + std::to_string(tb->value()));
}

void TForm4::buttonEnter(QPushButton* button) {
  if (isActiveWindow() && ttsengine) ttsengine->audioreset();
  speakwait(caption(button));
}

// Speed and pitch go out in slider units. Volume is multiplied by 256, which matches the shift by
// 8 bits in trackbarfor: position 128 gives \Vol=32768\.
std::string trackbartag(const TForm4& form, const QSlider* tb, int position) {
  if (tb == form.speedtb) return "\\Spd=" + std::to_string(position) + "\\";
  if (tb == form.pitchtb) return "\\Pit=" + std::to_string(position) + "\\";
  return "\\Vol=" + std::to_string(long(position) * 256) + "\\";
}

// Also runs when code changes a slider, as loadvoicesettings does; the engine then still gets the
// tag, but the number is spoken only while the dialog is the active window.
void TForm4::trackbarChange(QSlider* tb) {
  int position = tb->value();
  if (ttsengine) {
    ttsengine->audioreset();
    ttsengine->inject(trackbartag(*this, tb, position));
  }
  if (isActiveWindow()) speakwait(std::to_string(position));
}

void savevoicesettings() {
  writeprofilestring(settingsfile, "Voice", "person", selectedvoicetext());
  writeprofileinteger(settingsfile, "Voice", "pitch", Form4->pitchtb->value());
  writeprofileinteger(settingsfile, "Voice", "speed", Form4->speedtb->value());
  writeprofileinteger(settingsfile, "Voice", "volume", Form4->volumetb->value());
}

// Does nothing without a saved voice name. The name is matched without regard to case and the
// first match wins; a name that is not in the list is reported and endatonce called.
void loadvoicesettings() {
  if (!voiceallowed) return;
  std::string person = readprofilestring(settingsfile, "Voice", "person", "");
  if (person.empty()) return;
  QListWidget* list = Form4->voicelist;
  QString wanted = toqstring(person);
  int found = -1;
  for (int i = 0; i < list->count() && found < 0; ++i)
    if (list->item(i)->text().compare(wanted, Qt::CaseInsensitive) == 0) found = i;
  if (found < 0) {
    showmessage(loadtext(43) + " " + person);
    endatonce();
  }
  {
    // With the signal blocked, recordmode is not triggered by the row change but by the direct
    // call below, which also covers a row that was already current and would send no signal.
    QSignalBlocker quiet(list);
    list->setCurrentRow(found);
  }
  recordmode();
  selectvoice();
  // QSlider clamps a value to the range it has at that moment, so whatever sets the ranges has to
  // come before these calls.
  Form4->pitchtb->setValue(readprofileinteger(settingsfile, "Voice", "pitch", 0));
  Form4->speedtb->setValue(readprofileinteger(settingsfile, "Voice", "speed", 0));
  Form4->volumetb->setValue(readprofileinteger(settingsfile, "Voice", "volume", 255));
}

void Voicesubmenucommand() {
  if (!voiceallowed) {
    showmessage(loadtext(18));
    return;
  }
  // Without a ready voice the current choice is selected and saved first, so that
  // loadvoicesettings can find a name in the file.
  if (!voiceready) {
    selectvoice();
    savevoicesettings();
  }
  loadvoicesettings();
  Form4->voicelist->setFocus();
  // Accepting saves and then loads, which selects the voice again with the saved values.
  // Cancelling writes nothing, and the next opening starts from the file.
  if (Form4->exec() == QDialog::Accepted) {
    savevoicesettings();
    loadvoicesettings();
    speakwait(loadtext(19));
  } else {
    speakwait(mainwindowcaption);
  }
}
