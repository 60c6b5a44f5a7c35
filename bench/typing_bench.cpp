// The processor used while the input dialog waits for a key: the dialog's
// own modal loop against a loop that polls the events busily, with the same
// dialog shown, measured in the same run. A timer plays the user, confirming
// the line after a few seconds.
#include <sys/resource.h>

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench.h"
#include "dialogs/inputdialog.h"
#include "ui/ui.h"

namespace {

constexpr int wait_ms = 3000;

// CPU over wait_ms, measured from a moment after the dialog has been shown
// (its first painting is no part of the wait) to the moment the user acts.
struct measure {
  std::chrono::steady_clock::time_point t0;
  double c0 = 0;
  double percent = 0;
  void begin() {
    t0 = std::chrono::steady_clock::now();
    c0 = cpuseconds();
  }
  void end() {
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    percent = 100.0 * (cpuseconds() - c0) / wall;
  }
};

constexpr int settle_ms = 200;

}  // namespace

void benchtyping(benchtable& table) {
  const bool own = inputdialog == nullptr;
  if (own) createinputdialog();
  measure modal, busy;
  QTimer::singleShot(settle_ms, [&modal] { modal.begin(); });
  QTimer::singleShot(settle_ms + wait_ms, [&modal] {
    modal.end();
    inputdialog->accept();
  });
  std::string line;
  inputdialog->askline(line);

  inputdialog->show();
  bool waiting = true;
  QTimer::singleShot(settle_ms, [&busy] { busy.begin(); });
  QTimer::singleShot(settle_ms + wait_ms, [&] {
    busy.end();
    waiting = false;
  });
  while (waiting) processmessages();
  inputdialog->hide();
  const double dialog = modal.percent;
  if (own) destroyinputdialog();
  table.push_back({"input dialog waiting 3 s for a key, CPU", percentofcore(dialog), "<= 0.2 %", dialog <= 0.2});
  table.push_back({"the same wait polling processEvents() busily, CPU", percentofcore(busy.percent), "", true});
}
