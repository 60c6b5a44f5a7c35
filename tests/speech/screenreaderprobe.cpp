// The screen reader watch on its own: prints "answered running=N" at the
// registry's first answer and "running=N" at each change after, until it
// is stopped (SIGTERM) or its standard input closes.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "screenreader/screenreader.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::signal(SIGTERM, [](int) { _exit(0); });
  bool first = true;
  screenreaderstate.changed = [&first](bool running) {
    std::printf("%srunning=%d\n", first ? "answered " : "", running ? 1 : 0);
    std::fflush(stdout);
    first = false;
  };
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char c;
    if (::read(STDIN_FILENO, &c, 1) <= 0) app.quit();
  });
  startscreenreaderwatch();
  const int result = app.exec();
  stopscreenreaderwatch();
  return result;
}
