// Any bytes as a BASIC program: it loads or is refused with an error, and a
// program that loads runs to its end or to an error within a bound of
// statements, never crashing, with each error naming a line of the program.
// The run's waits end at once: each INPUT gets a line, each key poll a key,
// and each SOUND is cut short, as a user's keys would, and the pause on a
// printed text's leading marks is none. A run still going after 50 ms is
// stopped as Ctrl+Break stops it.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/settings.h"
#include "basic/program.h"
#include "console/input.h"
#include "console/screen.h"
#include "console/seams.h"
#include "sound/sound.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QCoreApplication app(*argc, *argv);
  settingsstate.sapi5 = false;
  settingsstate.voiceallowed = false;
  settingsstate.zelkrasounds = false;
  consoleinput.showinputdialog = [](std::string& line) {
    line = "1, x";
    return true;
  };
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
    if (basicstate.polling) QMetaObject::invokeMethod(qApp, [] { typekey("k"); }, Qt::QueuedConnection);
    if (soundstate.soundwaiting) QMetaObject::invokeMethod(qApp, [] { endsoundwait(); }, Qt::QueuedConnection);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string source(reinterpret_cast<const char*>(data), size);
  basicstate.limits.steps = 20'000;
  clearscreen();
  resetconsole();
  consolestate.markpause = {};
  basicerror error;
  if (!loadprogram(source, error)) {
    check(error.kind != basicerrorkind::none && !basicstate.loaded);
    check(!basicerrortext(error).empty());
    return 0;
  }
  QTimer stop;
  stop.setSingleShot(true);
  QObject::connect(&stop, &QTimer::timeout, [] { breakprogram(); });
  stop.start(50);
  error = runprogram();
  check(!basicstate.running && !basicstate.polling);
  if (error.kind != basicerrorkind::none) {
    // The line an error names is one of the program's own.
    const auto& lines = basicstate.program.linenumbers;
    check(error.line == -1 || std::find(lines.begin(), lines.end(), error.line) != lines.end());
    check(!basicerrortext(error).empty());
  }
  return 0;
}
