#include "ui/ui.h"

#include <QAccessible>
#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>
#include <unistd.h>

#include "ui/qtstrings.h"
#include "modulestate/modulestate.h"

// Outside uistate: the program's main (the test main, the benchmark) sets
// them once for the whole run, so no fresh start may clear them.
std::function<void(const std::string&)> messageboxhook;
std::function<void()> endhook;
uistate ui;

namespace {
const bool registered = registerreset([] { ui.reset(); });
}  // namespace

void processmessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void waitwhile(const bool& flag) {
  processmessages();
  while (flag && !ui.quitting) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void posttoui(std::function<void()> f) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  QMetaObject::invokeMethod(app, std::move(f), Qt::QueuedConnection);
}

void waitfornextevent() { QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); }

bool applicationquitting() {
  if (ui.quitting || !QCoreApplication::instance() || QCoreApplication::closingDown()) return true;
  // QCoreApplication::exit and quit mark the thread's event loops to end, and
  // from then on a new loop refuses to start; Qt offers no other way to ask.
  QEventLoop probe;
  QTimer::singleShot(0, &probe, &QEventLoop::quit);
  if (probe.exec() < 0) return true;
  // Ending the probe woke the event dispatcher; take that wake-up here, or
  // the caller's next sleep would end at once.
  processmessages();
  return false;
}

namespace {

// Holds the X11 keyboard's keys during a wait that holds input, and sends
// them back to their windows, in their order, when the outermost ends.
// Qt's own way, ExcludeUserInputEvents, counts the window manager's close
// request (WM_DELETE_WINDOW) as user input too and would hold it with the
// keys; so on X11 the waits handle every event and the keys are taken out
// before Qt sees them. The X server hands the keys sent back to Qt as it
// handed the originals (marked as sent, which Qt does not look at).
//
// The order: keys come back in the order they were sent, and each is older
// than any key that came from the keyboard after it was sent. So while keys
// are on their way back, a key from the keyboard is held behind them; a key
// coming back goes on at once unless a wait holds input or an older one is
// held; and nothing is sent back while keys are still on their way (they
// would overtake them). A send that never comes back (its window gone) is
// given up after half a second.
class x11keyholder : public QAbstractNativeEventFilter {
 public:
  explicit x11keyholder(xcb_connection_t* connection) : connection_(connection) {}

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t kind = event->response_type & 0x7f;
    if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) return false;
    const auto& key = *static_cast<const xcb_key_press_event_t*>(message);
    bool hold = false;
    if ((event->response_type & 0x80) != 0 && onthewayback_ > 0) {
      --onthewayback_;
      hold = ui.inputholds > 0 || heldback_ > 0;
      if (hold) held_.insert(held_.begin() + long(heldback_++), key);
    } else {
      hold = ui.inputholds > 0 || onthewayback_ > 0 || !held_.empty();
      if (hold) held_.push_back(key);
    }
    // Those held behind this one follow it.
    if (ui.inputholds == 0 && onthewayback_ == 0) sendback();
    return hold;
  }

  // The outermost wait that holds input has ended.
  void holdended() {
    if (onthewayback_ == 0) sendback();
  }

 private:
  void sendback() {
    if (held_.empty()) return;
    onthewayback_ += held_.size();
    heldback_ = 0;
    for (const xcb_key_press_event_t& key : std::exchange(held_, {}))
      xcb_send_event(connection_, 0, key.event, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&key));
    xcb_flush(connection_);
    giveuplater(++sends_);
  }

  // Keys sent back that never come back (their window gone) are given up
  // after half a second; while a wait holds input then, it is asked again
  // later: were it dropped, every later key would be held for good.
  void giveuplater(unsigned long sent) {
    QTimer::singleShot(500, [this, sent] {
      if (sends_ != sent || onthewayback_ == 0) return;
      if (ui.inputholds > 0) {
        giveuplater(sent);
        return;
      }
      std::fprintf(stderr, "zelkra: %zu keys sent back after a pause did not come back\n", onthewayback_);
      onthewayback_ = 0;
      heldback_ = 0;
      sendback();
    });
  }

  xcb_connection_t* connection_;
  std::vector<xcb_key_press_event_t> held_;
  std::size_t onthewayback_ = 0;  // keys sent back, not yet come back
  std::size_t heldback_ = 0;      // of held_, the first ones came back
  unsigned long sends_ = 0;
};

// Made with the first wait on X11 and kept for the process: the filter is
// the application's, and the held keys outlive no wait.
x11keyholder* keyholder() {
  static x11keyholder* holder = [] () -> x11keyholder* {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
    auto* made = new x11keyholder(x11->connection());
    app->installNativeEventFilter(made);
    return made;
  }();
  return holder;
}

}  // namespace

void waitholdinginput(std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  x11keyholder* const x11 = keyholder();
  ++ui.inputholds;
  struct release {
    x11keyholder* x11;
    ~release() {
      if (--ui.inputholds > 0) return;
      // Posted behind what is queued now, in the order they came.
      for (auto& f : std::exchange(ui.heldinput, {})) postasinput(std::move(f));
      if (x11 != nullptr) {
        x11->holdended();
        return;
      }
      // The keys held back stay in the platform's queue, which is looked
      // at again only when the dispatcher is woken: wake it, or they would
      // wait for the next event from the window system.
      if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    }
  } released{x11};
  const QEventLoop::ProcessEventsFlags held =
      x11 != nullptr ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
  // The timer wakes the sleeping loop at the last whole millisecond before
  // the end; the rest (under a millisecond) is slept plainly.
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  wake.setSingleShot(true);
  while (true) {
    QCoreApplication::processEvents(held);
    const auto left = until - steady_clock::now();
    if (left <= nanoseconds(0)) break;
    if (left < milliseconds(1)) {
      std::this_thread::sleep_for(left);
      continue;
    }
    wake.start(static_cast<int>(duration_cast<milliseconds>(left).count()));
    QCoreApplication::processEvents(held | QEventLoop::WaitForMoreEvents);
  }
}

void postasinput(std::function<void()> f) {
  posttoui([f = std::move(f)]() mutable {
    if (ui.inputholds > 0)
      ui.heldinput.push_back(std::move(f));
    else
      f();
  });
}

void showmessage(const std::string& cp1250text) {
  if (messageboxhook) {
    messageboxhook(cp1250text);
    return;
  }
  QWidget* parent = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(),
                  toqstring(cp1250text), QMessageBox::Ok, parent);
  box.exec();
}

void endatonce(int status) {
  if (endhook) endhook();
  // Only our own streams are flushed, and the process ends without exit's
  // handlers: a library thread (libspeechd's reader, blocked in a read on
  // the speech service's socket) holds its stream's lock for as long as the
  // service is quiet, and flushing every stream or running a library's exit
  // handler would wait for it. What must survive (ram.dat, the settings) is
  // already written and renamed into place by then.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

ZelkraApplication::ZelkraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void reportexception(const std::exception& e) { showmessage(e.what()); }

bool ZelkraApplication::event(QEvent* e) {
  // Every way of quitting reaches the application object as this event.
  if (e->type() == QEvent::Quit) ui.quitting = true;
  return QApplication::event(e);
}

namespace {

// On X11 the window manager gives the focus back to the window a dialog was
// opened from when the dialog closes. Once in a few dozen closes of the
// screen review beside Orca on a loaded machine, openbox gave it to no
// window: the main window's menus and shortcuts, which answer only in the
// active window, stayed dead to every key after it. So when a modal window
// with the focus hides and half a second later (the toolkit waits 100 ms
// for the focus to come back before it takes the active window away) no
// window of the application is active, the window it was opened from asks
// for the focus. Every other time the window manager has given it back by
// then, and nothing is asked.
void regainfocusafter(QWidget* dialog) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QPointer<QWidget> owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
  QTimer::singleShot(500, qApp, [owner] {
    if (ui.quitting || QApplication::activeWindow() != nullptr || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr)
      return;
    QWidget* target = owner != nullptr && owner->isVisible() ? owner.data() : nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (target == nullptr && w->isVisible() && w->windowType() == Qt::Window) target = w;
    if (target != nullptr) target->activateWindow();
  });
}

}  // namespace

// With a screen reader, the accessibility bridge takes each key on its way
// to its window, asks the reader whether it wants it, and posts it to the
// window again when the reader answers (or it gives up waiting). The
// shortcuts are tried before the bridge takes the key, so Alt+P opens the
// Program menu at once, and the press of Alt, answered after it, reaches
// the open menu, which closes on a press of Alt: on a loaded machine beside
// Orca the menu shut before its item's key came, and that key went to the
// window or to the next menu. A press of Alt that the bridge took before the
// menu opened is the one that opened it, and is passed over there.
bool ZelkraApplication::altpressforopenmenu(QObject* receiver, QEvent* event) {
  if (event->type() == QEvent::Show && receiver->isWidgetType() && qobject_cast<QMenu*>(receiver) != nullptr &&
      static_cast<QWidget*>(receiver)->isWindow()) {
    ui.altsbeforemenu = ui.altsheld;
    return false;
  }
  if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) return false;
  if (receiver->isWidgetType()) {
    ui.altreached = true;
    return false;
  }
  if (!receiver->isWindowType() || event->spontaneous() || ui.altsheld == 0) return false;
  // A press the bridge let go.
  --ui.altsheld;
  if (ui.altsbeforemenu == 0 || qobject_cast<QMenu*>(QApplication::activePopupWidget()) == nullptr) return false;
  --ui.altsbeforemenu;
  return true;
}

bool ZelkraApplication::notify(QObject* receiver, QEvent* event) {
  if (altpressforopenmenu(receiver, event)) return true;
  if (event->type() == QEvent::KeyPress && event->spontaneous() && receiver->isWindowType() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) {
    // A press of Alt from the window system: taken by an event filter when
    // it reaches no widget.
    ui.altreached = false;
    const bool handled = deliver(receiver, event);
    if (!ui.altreached) ++ui.altsheld;
    return handled;
  }
  if (event->type() == QEvent::Hide && receiver->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(receiver);
    // Only a dialog the user was in: one closed while another program had
    // the focus leaves it there. (The toolkit has taken the active window
    // away by now, but not yet the focus window.)
    if (widget->isWindow() && widget->isModal() && widget->windowType() != Qt::Popup &&
        widget->windowHandle() != nullptr && QGuiApplication::focusWindow() == widget->windowHandle())
      regainfocusafter(widget);
  }
  return deliver(receiver, event);
}

bool ZelkraApplication::deliver(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    reportexception(e);
  }
  return true;
}

QString withoutaccelerator(const QString& caption) {
  QString out;
  out.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == QLatin1Char('&')) {
      if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

namespace {
// Forwards every accessibility event but a caret move to the bridge: the
// handler stands in for the bridge while it is installed, so it steps aside
// to pass an event on.
void dropcaretmoves(QAccessibleEvent* event) {
  if (event->type() == QAccessible::TextCaretMoved) return;
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(dropcaretmoves);
}
}  // namespace

void withoutcaretnotice(QObject* widget, int caretbefore, const std::function<void()>& move) {
  // The first of several moves kept from the reader leaves it where it was.
  if (ui.quietcaretwidget != widget) {
    ui.quietcaretwidget = widget;
    ui.readercaret = caretbefore;
  }
  QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(dropcaretmoves);
  struct restore {
    QAccessible::UpdateHandler previous;
    ~restore() { QAccessible::installUpdateHandler(previous); }
  } back{previous};
  move();
}

bool readerpassesover(QObject* widget, int caretafter) {
  const bool passes = ui.quietcaretwidget == widget && ui.readercaret == caretafter;
  ui.quietcaretwidget = nullptr;
  ui.readercaret = -1;
  return passes;
}
