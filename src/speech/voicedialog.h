// The voice settings dialog: the voice engine's voice, pitch, speed and
// volume. Every control speaks when it receives the focus.
#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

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

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void done(int result) override;
};
extern VoiceDialog* voicedialog;

// The dialog has announced itself since it was last opened.
extern bool voicedlgactivated;
// Characters that end a spoken word: carriage return, blank and comma.
extern std::string worddelimiters;
// What the dialog says when it is closed without choosing a voice: the main
// window's caption, which the main window sets at start-up.
extern std::string mainwindowcaption;

// The Voice menu command of the main window.
void Voicesubmenucommand();
void loadvoicesettings();
void savevoicesettings();

// The control tag a track bar sends for its position: \Spd=, \Pit= or \Vol=
// (the volume on the engine's 16-bit scale, position times 256).
std::string trackbartag(const VoiceDialog& form, const QSlider* tb, int position);
