#include "ui/ui.h"

#include <QAccessible>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "ui/qtstrings.h"
#include "modulestate/modulestate.h"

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

void sleepms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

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

void endatonce() {
  if (endhook) endhook();
  // Only our own streams are flushed, and the process ends without exit's
  // handlers: a library thread (libspeechd's reader, blocked in a read on
  // the speech service's socket) holds its stream's lock for as long as the
  // service is quiet, and flushing every stream or running a library's exit
  // handler would wait for it. What must survive (ram.dat, the settings) is
  // already written and renamed into place by then.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(0);
}

ZelkraApplication::ZelkraApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void reportexception(const std::exception& e) { showmessage(e.what()); }

bool ZelkraApplication::event(QEvent* e) {
  // Every way of quitting reaches the application object as this event.
  if (e->type() == QEvent::Quit) ui.quitting = true;
  return QApplication::event(e);
}

bool ZelkraApplication::notify(QObject* receiver, QEvent* event) {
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

void withoutcaretnotice(const std::function<void()>& move) {
  QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(dropcaretmoves);
  struct restore {
    QAccessible::UpdateHandler previous;
    ~restore() { QAccessible::installUpdateHandler(previous); }
  } back{previous};
  move();
}
