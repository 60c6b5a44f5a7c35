/*
 * Turns Qt key events into virtual-key codes and text, and keeps the shared keyboardstate that
 * keyheld and keytext read. The filter sees a key event at its window first, updates the state and
 * then lets the event go on, so handlers find the state already current. A release that may belong
 * to a repeat is parked in keyboardstate until a timer, another key event or the loss of
 * activation sends it on, or a press of the same key cancels it. startkeyboard must run after the
 * application object exists.
 */
#include "ui/keyboard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include "ui/qtstrings.h"
#include "modulestate/modulestate.h"

keyboardstatetype keyboardstate;

namespace {
const bool registered = registerreset([] { keyboardstate.reset(); });
}  // namespace

// The two delays keep their values. The filter's timer may still be running; when it fires,
// deliverrelease finds no release and does nothing.
void keyboardstatetype::reset() {
  held.fill(false);
  pressedat_ms.fill(0);
  repeated.fill(false);
  lastcode = 0;
  lasttext.clear();
  releasewindow.clear();
  release.reset();
  releasecode = 0;
}

int virtualkey(int qtkey) {
  // Qt numbers letters and digits by their upper-case ASCII character, which is already the
  // virtual-key code.
  if (qtkey >= Qt::Key_A && qtkey <= Qt::Key_Z) return qtkey;
  if (qtkey >= Qt::Key_0 && qtkey <= Qt::Key_9) return qtkey;
  // F1 gives 112, F4 gives 115 (vk::f4) and F24 gives 135.
  if (qtkey >= Qt::Key_F1 && qtkey <= Qt::Key_F24) return 112 + (qtkey - Qt::Key_F1);
  switch (qtkey) {
    case Qt::Key_Backspace: return vk::back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab; both must share one code, or the press and release of one
    // key could land in different entries of the held table.
    case Qt::Key_Backtab: return vk::tab;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return vk::enter;
    case Qt::Key_Shift: return vk::shift;
    case Qt::Key_Control: return vk::control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return vk::alt;
    case Qt::Key_Pause: return vk::pause;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return vk::escape;
    case Qt::Key_Space: return vk::space;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return vk::end;
    case Qt::Key_Home: return vk::home;
    case Qt::Key_Left: return vk::left;
    case Qt::Key_Up: return vk::up;
    case Qt::Key_Right: return vk::right;
    case Qt::Key_Down: return vk::down;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return vk::del;
    case Qt::Key_Meta:
    case Qt::Key_Super_L: return 91;
    case Qt::Key_Super_R: return 92;
    case Qt::Key_Menu: return 93;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // The shifted digits of a US keyboard are their digit's key.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return 186;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return 187;
    case Qt::Key_Comma:
    case Qt::Key_Less: return 188;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return 189;
    case Qt::Key_Period:
    case Qt::Key_Greater: return 190;
    case Qt::Key_Slash:
    case Qt::Key_Question: return vk::oem2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return 222;
    default: return vk::unknown;
  }
}

namespace {

// The code of a typing key by its place on the keyboard, from its X11
// keycode (the Linux key number plus 8), as the keys of a US keyboard.
int keyatplace(quint32 keycode) {
  static constexpr const char* digitrow = "1234567890";
  static constexpr const char* toprow = "QWERTYUIOP";
  static constexpr const char* homerow = "ASDFGHJKL";
  static constexpr const char* bottomrow = "ZXCVBNM";
  if (keycode >= 10 && keycode <= 19) return digitrow[keycode - 10];
  if (keycode >= 24 && keycode <= 33) return toprow[keycode - 24];
  if (keycode >= 38 && keycode <= 46) return homerow[keycode - 38];
  if (keycode >= 52 && keycode <= 58) return bottomrow[keycode - 52];
  switch (keycode) {
    case 20: return 189;
    case 21: return 187;
    case 34: return 219;
    case 35: return 221;
    case 47: return 186;
    case 48: return 222;
    case 49: return 192;
    case 51: return 220;
    case 59: return 188;
    case 60: return 190;
    case 61: return vk::oem2;
    case 94: return 226;  // the extra key beside the left Shift
    default: return 0;
  }
}

bool keyplacesknown() {
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

// Keys that type no character even where Qt gives their event a text.
bool typesnothing(int code) {
  // Backspace, Tab, Enter and Escape are not in these ranges, so the control characters Qt gives
  // them still count as text.
  return (code >= 16 && code <= 20) || (code >= 33 && code <= 40) || (code >= 44 && code <= 46) ||
         (code >= 91 && code <= 93) || (code >= 112 && code <= 135) || code == 144 || code == 145 ||
         code == vk::unknown;
}

}  // namespace

int virtualkey(const QKeyEvent& event) {
  int code = virtualkey(event.key());
  // A known code wins over the place, so letters follow the layout. Without text an unknown key
  // stays vk::unknown. Example: the Czech letter on keycode 11 has no code of its own and becomes
  // '2'.
  if (code != vk::unknown || event.text().isEmpty()) return code;
  // Both X11 and Wayland give the Linux key number plus 8 as the scan
  // code; elsewhere (the offscreen platform, keys made up by a test) the
  // code means nothing.
  if (event.nativeScanCode() != 0 && keyplacesknown())
    if (int place = keyatplace(event.nativeScanCode())) return place;
  // Must differ from vk::unknown, for which eventtext would drop the character.
  return 223;  // a character key of the layout's own
}

std::string eventtext(const QKeyEvent& event) {
  if (typesnothing(virtualkey(event))) return {};
  QString text = event.text();
  // Delete is already dropped by its code; this removes the DEL character from the text of any
  // other key.
  text.remove(QChar(0x7F));
  return fromqstring(text);
}

std::string typedtext(const QKeyEvent& event) {
  const Qt::KeyboardModifiers mods = event.modifiers();
  if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier)) return {};
  return eventtext(event);
}

bool keyheld(int code) { return code >= 0 && code < 256 && keyboardstate.held[std::size_t(code)]; }

// Only the latest press has its text remembered, so any other code gets "", even if that key is
// still held.
std::string keytext(int code) {
  if (code == vk::oem2 || code != keyboardstate.lastcode) return {};
  return keyboardstate.lasttext;
}

bool keyreleasepending() { return keyboardstate.release != nullptr; }

namespace {

class keyfilter : public QObject {
 public:
  keyfilter() {
    clock.start();
    holdtimer.setSingleShot(true);
    connect(&holdtimer, &QTimer::timeout, this, [this] { deliverrelease(); });
  }

  bool eventFilter(QObject* watched, QEvent* e) override {
    const QEvent::Type type = e->type();
    if (type == QEvent::ApplicationStateChange) {
      // Keys released while another application has the keyboard are never
      // seen here: start afresh.
      if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
        // Send the waiting release before clearing, so its window still gets it. The press times
        // and repeat marks can stay: the next unmarked press of a key that is not held rewrites
        // them.
        deliverrelease();
        keyboardstate.held.fill(false);
      }
      return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !watched->isWindowType())
      return false;
    auto* event = static_cast<QKeyEvent*>(e);
    const int code = virtualkey(*event);
    // A release sent by deliverrelease passes through this filter again and is known by its
    // address. Without this test it could be held back a second time. The key counts as up from
    // here, before the window handles it.
    if (e == replayed) {
      keyboardstate.held[std::size_t(code)] = false;
      return false;
    }
    // Every code virtualkey returns lies within 0 to 255, so it fits the 256-entry tables.
    const auto index = std::size_t(code);
    if (type == QEvent::KeyRelease) {
      // A repeat is no release: the key is still held.
      if (event->isAutoRepeat()) return true;
      // An older release goes out first, so that releases keep their order.
      deliverrelease();
      const qint64 down_ms = clock.elapsed() - keyboardstate.pressedat_ms[index];
      // With the default delay, a key down for 80 ms is released at once, while one down for 450
      // ms waits out releasehold_ms. held stays true during that wait.
      if (!keyboardstate.repeated[index] && down_ms < keyboardstate.repeatdelay_ms) {
        keyboardstate.held[index] = false;
        return false;
      }
      keyboardstate.releasewindow = static_cast<QWindow*>(watched);
      // Qt's event does not outlive this call, so a copy is kept.
      keyboardstate.release.reset(event->clone());
      keyboardstate.releasecode = code;
      holdtimer.start(keyboardstate.releasehold_ms);
      return true;
    }
    if (keyboardstate.release && keyboardstate.releasecode == code) {
      // Released and pressed again at once: a repeat whose pair came unmarked.
      holdtimer.stop();
      // Dropping the release leaves the key held with its first press time, and the handlers see
      // just another press.
      keyboardstate.release.reset();
      keyboardstate.releasewindow.clear();
      keyboardstate.repeated[index] = true;
    } else {
      // A different key's release must reach its window before this press does.
      deliverrelease();
      if (event->isAutoRepeat()) {
        keyboardstate.repeated[index] = true;
      } else if (!keyboardstate.held[index]) {
        // A second unmarked press without a release between keeps the first time.
        keyboardstate.pressedat_ms[index] = clock.elapsed();
        keyboardstate.repeated[index] = false;
      }
    }
    keyboardstate.held[index] = true;
    keyboardstate.lastcode = code;
    keyboardstate.lasttext = eventtext(*event);
    return false;
  }

  // Delivers the release held back, if any, to its window now.
  void deliverrelease() {
    holdtimer.stop();
    if (!keyboardstate.release) return;
    // Take the release out of the shared state before sending it: a handler may run an event loop
    // and come back here, and must not find the same release again.
    std::unique_ptr<QKeyEvent> event = std::move(keyboardstate.release);
    QPointer<QWindow> window = keyboardstate.releasewindow;
    keyboardstate.releasewindow.clear();
    const int code = keyboardstate.releasecode;
    // With its window gone the event cannot pass through the filter, so the key is marked up here.
    if (!window) {
      keyboardstate.held[std::size_t(code)] = false;
      return;
    }
    // Deliveries can nest, so the outer one's mark is put back afterwards. sendEvent returns only
    // when handling is done, which keeps the local event alive long enough.
    const QEvent* outer = replayed;
    replayed = event.get();
    QCoreApplication::sendEvent(window, event.get());
    replayed = outer;
  }

 private:
  QTimer holdtimer;
  QElapsedTimer clock;
  const QEvent* replayed = nullptr;
};

// Outside keyboardstate: the filter is a child of the application object,
// installed once for its life (startkeyboard); its own members hold its state.
keyfilter* filter = nullptr;

}  // namespace

void startkeyboard() {
  if (filter || !QCoreApplication::instance()) return;
  filter = new keyfilter;
  filter->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(filter);
  // The application deletes the filter as its child; clearing the pointer lets startkeyboard
  // install a new one for a later application object.
  QObject::connect(filter, &QObject::destroyed, [] { filter = nullptr; });
}
