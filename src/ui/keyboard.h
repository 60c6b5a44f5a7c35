// The keyboard as the key handlers see it: virtual-key codes, which keys are
// held as of the key event being handled, and the characters a key types.
//
// An application-wide event filter looks at every key event once, on its
// window, before any widget gets it. It keeps the table of held keys and
// turns Qt's events into the stream the handlers expect: a held key repeats
// its press, never its release.
#pragma once
#include <QKeyEvent>
#include <QPointer>
#include <array>
#include <memory>
#include <string>

class QWindow;

// Virtual-key codes of the keys the handlers name (letters and digits are
// their upper-case character: 'F' is 70).
namespace vk {
enum : int {
  back = 8,
  tab = 9,
  enter = 13,
  shift = 16,
  control = 17,
  alt = 18,
  pause = 19,  // Pause, which is Break with Ctrl
  escape = 27,
  space = 32,
  end = 35,
  home = 36,
  left = 37,
  up = 38,
  right = 39,
  down = 40,
  del = 46,
  f4 = 115,
  f6 = 117,
  f7 = 118,
  f8 = 119,
  oem2 = 191,  // '/' and '?' on a US keyboard
  unknown = 255,
};
}  // namespace vk

// The virtual-key code of a Qt key, or vk::unknown. Punctuation is known by
// the key that types it on a US keyboard ('?' and '/' are both 191).
int virtualkey(int qtkey);
// The virtual-key code of the key of an event. On X11 and Wayland a key whose character
// has no code of its own (a Czech letter on the digit row, a letter of
// another alphabet) is known by its place on the keyboard.
int virtualkey(const QKeyEvent& event);
// The characters the key of an event types, in Windows-1250: "" for keys
// that type nothing (arrows, function keys, Delete, Shift ...).
std::string eventtext(const QKeyEvent& event);
// The characters an event hands to the window as typed characters: its
// text, but none while Alt is held without Ctrl (Alt with a key is a menu
// key, not typing; AltGr is Ctrl with Alt).
std::string typedtext(const QKeyEvent& event);

// Whether the key is held, as of the key event being handled: the key just
// pressed counts as held, the key just released does not.
bool keyheld(int code);
// The characters the key being pressed types under the whole keyboard
// state; "" for keys that type nothing and always for code 191.
std::string keytext(int code);

// Installs the filter (once; needs the application object).
void startkeyboard();
// A release is being held back to see whether the same key is pressed again
// at once (see keyboardstatetype); tests wait for it to be delivered.
bool keyreleasepending();

struct keyboardstatetype {
  std::array<bool, 256> held{};
  int lastcode = 0;       // the key of the latest press
  std::string lasttext;   // what that press typed
  // Under X11 a key held down repeats as release/press pairs that Qt marks
  // as repeats, but now and then the last pair arrives unmarked: a release
  // and, within a millisecond, a press of the same key. So the release of a
  // key that may be repeating (it has repeated, or has been down as long as
  // the shortest delay before repeats begin) is held back a moment; a press
  // of the same key meanwhile makes the pair a repeat. A quick tap's release
  // goes through at once.
  int releasehold_ms = 20;
  int repeatdelay_ms = 200;
  std::array<qint64, 256> pressedat_ms{};  // when each held key went down
  std::array<bool, 256> repeated{};        // each held key has repeated
  QPointer<QWindow> releasewindow;
  std::unique_ptr<QKeyEvent> release;
  int releasecode = 0;
  // Forgets the held keys and any release held back.
  void reset();
};
extern keyboardstatetype keyboardstate;
