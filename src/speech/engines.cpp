#include "speech/engines.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSlider>
#include <algorithm>
#include <climits>
#include <stdexcept>

#include "base/settings.h"
#include "sound/sound.h"
#include "platform/cp1250.h"
#include "speech/voicedialog.h"
#include "speech/speechfront.h"

std::function<std::unique_ptr<voiceenumerator>()> makevoiceenumerator = createespeakvoices;
std::function<std::unique_ptr<systemvoice>()> makesystemvoice = createspeechdispatchervoice;

std::unique_ptr<voiceenumerator> modeenumerator;
std::optional<voicemode> selectedmode;
std::unique_ptr<voiceengine> ttsengine;
voiceattributes* ttsattributes = nullptr;
std::unique_ptr<systemvoice> voice5;

std::uint32_t speedcurrent = 0, speedminimum = 0, speedmaximum = 0;
std::uint16_t pitchcurrent = 0, pitchminimum = 0, pitchmaximum = 0;
std::uint32_t volumecurrent = 0, volumeminimum = 0, volumemaximum = 0;

void sapi4startup() {
  if (ttsengine && voiceready) ttsengine->unregistersink();
  ttsattributes = nullptr;
  ttsengine.reset();
  selectedmode.reset();
  modeenumerator.reset();
  try {
    if (makevoiceenumerator) modeenumerator = makevoiceenumerator();
  } catch (const std::exception&) {
    modeenumerator.reset();
  }
}

bool voiceenumeratorexists() { return modeenumerator != nullptr; }

void connectsystemvoice() {
  if (!voice5 && makesystemvoice) voice5 = makesystemvoice();
  if (!voice5) return;
  voice5->startstream = voice5StartStream;
  voice5->endstream = voice5EndStream;
  voice5->connect();
}

void fillvoicelist() {
  if (voicedialog == nullptr) return;
  QListWidget* list = voicedialog->voicelist;
  {
    QSignalBlocker quiet(list);
    list->clear();
  }
  if (!modeenumerator) return;
  for (const voicemode& mode : modeenumerator->modes()) {
    QSignalBlocker quiet(list);
    list->addItem(toqstring(mode.name));
  }
  if (list->count() == 0) return;
  int preselected = 0;
  const auto jakub = QStringLiteral("Jakub");
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() == jakub) {
      preselected = i;
      break;
    }
  }
  {
    QSignalBlocker quiet(list);
    list->setCurrentRow(preselected);
  }
  recordmode();
}

void recordmode() {
  if (!modeenumerator || voicedialog == nullptr) return;
  QListWidget* list = voicedialog->voicelist;
  int row = list->currentRow();
  if (row < 0) return;
  bool active = voicedialog->isActiveWindow();
  if (active && ttsengine) ttsengine->audioreset();
  std::vector<voicemode> modes = modeenumerator->modes();
  if (std::size_t(row) < modes.size()) selectedmode = modes[std::size_t(row)];
  if (active) speakwait(fromqstring(list->item(row)->text()));
}

namespace {

int slidervalue(std::uint64_t v) { return int(std::min<std::uint64_t>(v, INT_MAX)); }

// Learns one attribute's range the way engines report it: the current value,
// then what set 0 and set all-ones clamp to; the current value is put back.
// False when the engine does not implement the attribute.
template <typename T, typename Get, typename Set>
bool proberange(Get get, Set set, T& current, T& minimum, T& maximum) {
  T value = 0;
  if (get(value) == attribresult::notimplemented) return false;
  if (set(value) == attribresult::notimplemented) return false;
  current = value;
  set(T(0));
  get(minimum);
  set(T(~T(0)));
  get(maximum);
  set(current);
  return true;
}

void discoverranges() {
  voiceattributes* a = ttsattributes;
  VoiceDialog* f = voicedialog;
  using u32 = std::uint32_t;
  using u16 = std::uint16_t;
  if (proberange<u32>([a](u32& v) { return a->speedget(v); }, [a](u32 v) { return a->speedset(v); },
                      speedcurrent, speedminimum, speedmaximum) &&
      f) {
    f->speedtb->setRange(slidervalue(speedminimum), slidervalue(speedmaximum));
    f->speedtb->setValue(slidervalue(speedcurrent));
    f->speedtb->setTickInterval(slidervalue((speedmaximum - speedminimum) / 10));
  }
  if (proberange<u16>([a](u16& v) { return a->pitchget(v); }, [a](u16 v) { return a->pitchset(v); },
                      pitchcurrent, pitchminimum, pitchmaximum) &&
      f) {
    f->pitchtb->setRange(pitchminimum, pitchmaximum);
    f->pitchtb->setValue(pitchcurrent);
    f->pitchtb->setTickInterval((pitchmaximum - pitchminimum) / 10);
  }
  if (proberange<u32>([a](u32& v) { return a->volumeget(v); }, [a](u32 v) { return a->volumeset(v); },
                      volumecurrent, volumeminimum, volumemaximum) &&
      f) {
    f->volumetb->setRange(int((volumeminimum >> 8) & 0xFF), int((volumemaximum >> 8) & 0xFF));
    f->volumetb->setValue(int((volumecurrent >> 8) & 0xFF));
  }
}

}  // namespace

void selectvoice() {
  if (!selectedmode || !modeenumerator) return;
  if (ttsengine && voiceready) ttsengine->unregistersink();
  ttsattributes = nullptr;
  ttsengine.reset();
  // The released engine's audio has ended, and its end can no longer arrive.
  sapi4speaking = false;
  ttsengine = modeenumerator->select(*selectedmode);
  if (!ttsengine) throw std::runtime_error("The voice cannot be selected.");
  voiceready = true;
  ttsattributes = ttsengine->attributes();
  if (ttsattributes == nullptr) throw std::runtime_error("The voice has no attributes.");
  discoverranges();
  if (voicedialog != nullptr) {
    for (QWidget* w : {static_cast<QWidget*>(voicedialog->speedtb), static_cast<QWidget*>(voicedialog->speedstatic),
                       static_cast<QWidget*>(voicedialog->pitchtb), static_cast<QWidget*>(voicedialog->pitchstatic),
                       static_cast<QWidget*>(voicedialog->volumetb), static_cast<QWidget*>(voicedialog->volumestatic)})
      w->setEnabled(true);
  }
  ttsengine->registersink(&notifysink);
}

void switchenginekind(bool on) {
  sapi5 = on;
  voiceready = on;
  writeenginekind(on);
  playtones({on ? 400.0 : 600.0}, 50, 3);
  playtones({on ? 600.0 : 400.0}, 50, 3);
}
