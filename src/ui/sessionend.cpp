#include "ui/sessionend.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <thread>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// The watch's state, private to this file: the process has one set of
// signal handlers and one exit, whatever the modules' resets do.
struct sessionwatchstate {
  std::function<void(bool)> end;
  // The self-pipe: the handler writes a byte, the UI thread's notifier
  // reads it. Nothing else may be done inside a signal handler.
  int pipefds[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier;
  bool watching = false;
  std::vector<int> handled;  // the signals given to onendsignal
  bool exithandlerset = false;
  QtMessageHandler previousmessages = nullptr;
  bool messageshandled = false;
  // Set once by the first way out; a lost display may be found on the
  // window system's reading thread while the UI thread ends otherwise.
  std::atomic<bool> ending = false;
};
sessionwatchstate sessionwatch;

constexpr int endsignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onendsignal(int) {
  const int saved = errno;
  const char byte = 1;
  // A full pipe already holds a request to end: this one may be dropped.
  [[maybe_unused]] const ssize_t n = ::write(sessionwatch.pipefds[1], &byte, 1);
  errno = saved;
}

void endnow(bool displaylost) {
  if (!sessionwatch.end || sessionwatch.ending.exchange(true)) return;
  sessionwatch.end(displaylost);
}

// Qt's Wayland layer, on finding the compositor's connection broken (the
// compositor gone at the session's end, or its socket closed), says so in a
// warning and calls _exit(1) at once: no exit handler runs, so the message
// is the one moment left to save. It may be said on the layer's reading
// thread: the end is asked of the UI thread, which runs it between two
// events, and done here if the UI thread does not come within half a
// second (it may be the one waiting for the compositor).
bool waylandconnectionlost(const QString& message) {
  return message.startsWith(QLatin1String("The Wayland connection broke")) ||
         message.startsWith(QLatin1String("The Wayland connection experienced a fatal error"));
}

void onqtmessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (sessionwatch.previousmessages) sessionwatch.previousmessages(type, context, message);
  if (!sessionwatch.watching || !waylandconnectionlost(message)) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, [] { endnow(true); }, Qt::QueuedConnection);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  endnow(true);
  // Another thread is ending the process: returning would let Qt's _exit
  // cut its save short.
  while (true) std::this_thread::sleep_for(std::chrono::seconds(1));
}

// Qt's X11 layer calls exit() when it finds the display's connection
// broken; exit() runs this. Registered last of the start-up, so it runs
// before the exit handlers of the libraries started earlier, which could
// wait for threads of theirs: `end` ends the process without them.
extern "C" void onexit() {
  if (sessionwatch.watching) endnow(true);
}

}  // namespace

void watchsessionend(std::function<void(bool displaylost)> end) {
  sessionwatch.end = std::move(end);
  sessionwatch.ending = false;
  if (sessionwatch.pipefds[0] < 0 && ::pipe2(sessionwatch.pipefds, O_CLOEXEC | O_NONBLOCK) == 0) {
    sessionwatch.notifier =
        std::make_unique<QSocketNotifier>(sessionwatch.pipefds[0], QSocketNotifier::Read);
    QObject::connect(sessionwatch.notifier.get(), &QSocketNotifier::activated, [] {
      char bytes[16];
      while (::read(sessionwatch.pipefds[0], bytes, sizeof bytes) > 0) {
      }
      endnow(false);
    });
    for (int signal : endsignals) {
      struct sigaction old {};
      ::sigaction(signal, nullptr, &old);
      if (old.sa_handler == SIG_IGN) continue;
      struct sigaction action {};
      action.sa_handler = onendsignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      if (::sigaction(signal, &action, nullptr) == 0) sessionwatch.handled.push_back(signal);
    }
  }
  // Qt does not say whether a save request comes before the session ends
  // or is only a checkpoint; the desktops ask their X11 programs only at
  // the session's end, and the session ends them soon after, maybe before
  // they could save again. So the request is a way out like the others.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) { endnow(false); });
    QObject::connect(app, &QGuiApplication::saveStateRequest, app, [](QSessionManager&) { endnow(false); });
  }
  if (!sessionwatch.exithandlerset) sessionwatch.exithandlerset = std::atexit(onexit) == 0;
  if (!sessionwatch.messageshandled) {
    sessionwatch.previousmessages = qInstallMessageHandler(onqtmessage);
    sessionwatch.messageshandled = true;
  }
  sessionwatch.watching = true;
}

void stopwatchingsessionend() {
  sessionwatch.watching = false;
  // The orderly end is under way: a signal now ends the process as it
  // would without the watch (a library's exit handler may be slow), and
  // the notifier goes while its event loop is still there.
  for (int signal : std::exchange(sessionwatch.handled, {})) ::signal(signal, SIG_DFL);
  sessionwatch.notifier.reset();
  for (int& fd : sessionwatch.pipefds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}
