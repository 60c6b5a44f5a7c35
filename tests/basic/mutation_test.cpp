// Programs are untrusted input: the corpus's programs, each changed at
// random a few places at a time (a fixed seed), load and run to their end or
// to an error, within the run's bounds, and never crash.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "base/settings.h"
#include "basic/program.h"
#include "console/input.h"
#include "console/screen.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

// Changes programs from two folders at random, loads each and runs those that load. A refused
// program must name its error kind, and enough must load for the runs to mean something. Nothing
// may wait for a user: a hook answers the input dialog, another presses a key during a key poll,
// and the step limit ends endless loops.
std::vector<std::string> corpus() {
  std::vector<std::string> programs;
  for (const fs::path& dir : {fs::path(ZELKRA_BASIC_CASES), fs::path(ZELKRA_BASIC_PEER)})
    for (const auto& entry : fs::recursive_directory_iterator(dir))
      if (entry.path().extension() == ".bas") {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        programs.push_back(s.str());
      }
  // Directory order is unspecified; without the sort the same seed could pick other programs.
  std::sort(programs.begin(), programs.end());
  return programs;
}

// Adding or moving a piece changes what the seed produces in later rounds.
const char* const pieces[] = {
    "PRINT ", "GOTO 10", "GOSUB 10", "RETURN", "FOR I = 1 TO 3", "NEXT", "NEXT I", "WHILE 1", "WEND", "IF ", " THEN ",
    " ELSE ", "DIM A(", "READ A", "READ A$", "DATA ", "RESTORE", "(", ")", "\"", ",", ";", ":", "+", "-", "*", "/",
    "^", "\\", "=", "<", ">", "AND", "NOT", "MOD", "A$", "A", "A%", "A(", "B$(", "9", "0", "32767", "1E300", "-",
    "LEFT$(", "MID$(", "CHR$(", "STR$(", "VAL(", "INSTR(", "STRING$(", "SPACE$(", "LEN(", "ASC(", "&H", "ON ",
    "\n", "\n10 ", "\n65529 ", "\xC8", "\xEF\xBB\xBF", "\r", "\t", " ",
};

}  // namespace

TEST(BasicMutations, EveryChangedProgramEndsWithoutACrash) {
  settingsstate.sapi5 = true;
  settingsstate.zelkrasounds = false;
  settingsstate.langbase = 2000;
  standins::connectvoice();
  consolestate.decimalseparator = '.';
  basicstate.limits.steps = 20'000;
  consoleinput.showinputdialog = [](std::string& line) {
    line = "1, x";
    return true;
  };
  // A key poll gets a key whenever it waits.
  const auto connection = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, [] {
    // Queued, not called directly: the signal comes just before the event loop sleeps, and the
    // posted call wakes it.
    if (basicstate.polling) QMetaObject::invokeMethod(qApp, [] { typekey("k"); }, Qt::QueuedConnection);
  });

  const std::vector<std::string> programs = corpus();
  ASSERT_FALSE(programs.empty());
  std::mt19937 random(20261218);
  int runs = 0, loaded = 0;
  for (int round = 0; round < 10000; ++round) {
    std::string program = programs[random() % programs.size()];
    const int changes = 1 + int(random() % 3);
    // An earlier change may have erased everything, and the remainder by a size of zero is
    // undefined.
    for (int c = 0; c < changes && !program.empty(); ++c) {
      const std::size_t at = random() % program.size();
      // Of ten kinds, 0 to 2 erase up to four bytes, 3 to 8 insert a piece and 9 overwrites one
      // byte. erase stops at the end of the string by itself.
      const unsigned kind = random() % 10;
      if (kind < 3) program.erase(at, 1 + random() % 4);
      else if (kind < 9) program.insert(at, pieces[random() % std::size(pieces)]);
      else program[at] = char(random() % 256);
    }
    clearscreen();
    resetconsole();
    basicerror error;
    ++runs;
    if (!loadprogram(program, error)) {
      EXPECT_NE(error.kind, basicerrorkind::none);
      continue;
    }
    ++loaded;
    runprogram();
    // Drops what was said, so that it does not pile up over the rounds.
    standins::take();
  }
  QObject::disconnect(connection);
  consoleinput.reset();
  speechstate.voice5.reset();
  std::printf("%d changed programs, %d of them loaded and ran\n", runs, loaded);
  // With 10000 rounds, more than 500 programs must load.
  EXPECT_GT(loaded, runs / 20);
}
