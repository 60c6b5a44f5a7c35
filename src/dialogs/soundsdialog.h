// The sounds dialog: the voice and the device sounds on or off, and the
// volume of the device sounds.
#pragma once
#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;

class SoundsDialog : public QDialog {
  Q_OBJECT
 public:
  explicit SoundsDialog(QWidget* parent = nullptr);
  void FormCreate();

  QCheckBox* voicecheckbox;
  QCheckBox* zelkrasoundschk;
  QSlider* sndvoltrackbar;  // 0..100
  QLabel* sndvolstatic;
  QPushButton* okbitbtn;
  QPushButton* cancelbitbtn;

  // sndvolume follows the track bar at once; a move by the user sounds a
  // test tone at the new volume.
  void sndvoltrackbarChange();
  // The track bar is enabled while the device sounds are ticked.
  void zelkrasoundschkClick();
};
extern SoundsDialog* soundsdialog;
// The entry creates the dialog and destroys it; soundsdialog is the one instance.
void createsoundsdialog();
void destroysoundsdialog();

// sndvolume for a track bar position, and the position that shows a
// sndvolume (any stored value gives a position of the track bar).
int trackbarvolume(int position);
int volumeposition(int volume);

// The Sounds menu command: shows the dialog with the settings; OK applies
// them, turning the voice on where a voice exists, and writes them.
// voiceset is told the voice setting as confirmed, before it is written: the
// main window's Voice item follows it.
void soundssubmenucommand(const std::function<void(bool)>& voiceset);
