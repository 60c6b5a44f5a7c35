// The voice settings dialog: the voice engine's voice, pitch, speed and
// volume. Every control speaks when it receives the focus.
#pragma once
#include <QDialog>
#include <string>

#include "speech/speechstate.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
struct voiceranges;

// The voice dialog's own state.
struct voicedialogstatetype {
  // The dialog has announced itself since it was last opened.
  bool voicedlgactivated = false;
  // What the dialog says when it is closed without choosing a voice: the
  // main window's caption (tellmainwindowcaption).
  std::string mainwindowcaption;
  void reset();
};
extern voicedialogstatetype voicedialogstate;

class VoiceDialog : public QDialog {
  Q_OBJECT
 public:
  explicit VoiceDialog(QWidget* parent = nullptr);
  void FormCreate();

  QListWidget* voicelist;
  QLabel* voicestatic;
  QSlider* pitchtb;
  QLabel* pitchstatic;
  QSlider* speedtb;
  QLabel* speedstatic;
  QSlider* volumetb;
  QLabel* volumestatic;
  QPushButton* vyberhlasbitbtn;
  QPushButton* closebitbtn;

  void FormActivate();
  void voicelistEnter();
  void trackbarEnter(QSlider* tb);
  void buttonEnter(QPushButton* button);
  void trackbarChange(QSlider* tb);
  // Sets the track bars to what a voice selection learned and enables them
  // with their labels.
  void showranges(const voiceranges& ranges);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void done(int result) override;

 private:
  // The list's current row when the mouse button went down on it.
  int pressedrow = -1;
};
extern VoiceDialog* voicedialog;

// The entry creates the dialog (its start-up handler runs then, with
// voicedialog already set) and destroys it; voicedialog is the one instance.
VoiceDialog* createvoicedialog();
void destroyvoicedialog();

// What the dialog says when it is closed without choosing a voice: the main
// window's caption, told at start-up.
void tellmainwindowcaption(const std::string& caption);


// Fills the voice list with the installed voices and records the
// preselected one ("Jakub", else the first).
void fillvoicelist();
// Records the voice under the list's selection: the list's click handler.
// With the dialog active it stops the speech and reads the item.
void recordmode();
// Creates the engine for the recorded voice; the track bars take its ranges
// and are enabled with their labels.
void selectvoice();

// Selects the first installed voice of a language (an ISO 639-1 code) as
// the list's choice would, with the saved pitch, speed and volume, without
// saving it as the user's voice; false, and the voice as it was, when no
// voice speaks it.
bool selectlanguagevoice(const std::string& code);

// The Voice menu command of the main window.
void Voicesubmenucommand();
void loadvoicesettings();
void savevoicesettings();

// The control tag a track bar sends for its position: \Spd=, \Pit= or \Vol=
// (the volume on the engine's 16-bit scale, position times 256).
std::string trackbartag(const VoiceDialog& form, const QSlider* tb, int position);
