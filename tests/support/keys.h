// Real key presses and releases for the window tests, sent to a window's
// handle so that they take the path of keys from the window system: the
// keyboard layer's filter first, then the focus widget.
#pragma once
#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <vector>

#include "ui/keyboard.h"
#include "support/waits.h"

namespace keys {

// What a key types when no text is given: letters in lower case, with Shift
// in upper case.
inline QString textof(Qt::Key key, Qt::KeyboardModifiers mods) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    QChar c(char16_t('a' + (key - Qt::Key_A)));
    return (mods & Qt::ShiftModifier) ? c.toUpper() : c;
  }
  char ascii = QTest::keyToAscii(key);
  return ascii ? QString(QChar::fromLatin1(ascii)) : QString();
}

// Waits until the keyboard layer has delivered a release it holds back to
// tell a repeat from a release.
inline void settle() {
  EXPECT_TRUE(testsupport::waitfor("a held-back key release to be delivered", [] { return !keyreleasepending(); }));
}

// Presses the key alone (the modifiers are only its state: press Shift
// itself with press(w, Qt::Key_Shift) first when its own press matters).
inline void press(QWindow* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, QString text = {},
                  bool repeat = false) {
  if (text.isNull()) text = textof(key, mods);
  QTest::simulateEvent(w, true, key, mods, text, repeat);
}

// Releases the key without waiting: the keyboard layer may hold the release
// back (keyreleasepending()) to tell it from a repeat.
inline void releaseonly(QWindow* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, QString text = {},
                        bool repeat = false) {
  if (text.isNull()) text = textof(key, mods);
  QTest::simulateEvent(w, false, key, mods, text, repeat);
}

// Releases the key and waits until it has been delivered.
inline void release(QWindow* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, QString text = {},
                    bool repeat = false) {
  if (text.isNull()) text = textof(key, mods);
  QTest::simulateEvent(w, false, key, mods, text, repeat);
  settle();
}

inline void click(QWindow* w, Qt::Key key, Qt::KeyboardModifiers mods = {}, QString text = {}) {
  press(w, key, mods, text);
  release(w, key, mods, text);
}

// A key typed with Alt as a hand types it: Alt's own key down first and up
// last, around the key with Alt held. A window's accelerators answer that
// sequence; a key that only carries Alt in its state is now and then not
// taken as one.
inline void altclick(QWindow* w, Qt::Key key) {
  press(w, Qt::Key_Alt, Qt::AltModifier);
  click(w, key, Qt::AltModifier);
  release(w, Qt::Key_Alt);
}

// One repeat of a held key as X11 sends it: its release and press at once,
// marked as a repeat (or, as X11 now and then sends the last one, unmarked).
inline void repeat(QWindow* w, Qt::Key key, bool marked = true) {
  QTest::simulateEvent(w, false, key, {}, textof(key, {}), marked);
  QTest::simulateEvent(w, true, key, {}, textof(key, {}), marked);
}

// A key held long enough to repeat: its press, count repeats, and its
// release.
inline void hold(QWindow* w, Qt::Key key, int count) {
  press(w, key);
  for (int i = 0; i < count; ++i) repeat(w, key);
  release(w, key);
}

// A braille chord: the keys pressed in order and held together, then
// released in the same order.
inline void chord(QWindow* w, const std::vector<Qt::Key>& dotkeys) {
  for (Qt::Key k : dotkeys) press(w, k);
  for (Qt::Key k : dotkeys) release(w, k);
}

// Closes a modal window as soon as it is shown (it may first play its
// opening tones), for keys that open one, after calling onshown; shown()
// says whether it was.
class closewhenshown {
 public:
  explicit closewhenshown(QDialog* dialog, std::function<void()> onshown = {}) {
    QObject::connect(&timer, &QTimer::timeout, [this, dialog, onshown] {
      if (!dialog->isVisible()) return;
      seen = true;
      if (onshown) onshown();
      dialog->reject();
    });
    timer.start(1);
  }
  bool shown() const { return seen; }

 private:
  QTimer timer;
  bool seen = false;
};

}  // namespace keys
