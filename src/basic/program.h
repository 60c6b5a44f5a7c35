// BASIC programs from files: parsed once into a compact form, then run on
// the console's statements (PRINT, INPUT, the key poll, RND, PEEK, SOUND,
// the return-label stack), so that a program is heard, shown and reviewed
// as the built-in game is.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "basic/code.h"

// The errors a program can end with, GW-BASIC's names for them.
enum class basicerrorkind {
  none,
  syntax,
  typemismatch,
  outofdata,
  returnwithoutgosub,
  nextwithoutfor,
  divisionbyzero,
  illegalfunctioncall,
  subscriptoutofrange,
  undefinedline,
  overflow,
  outofmemory,
  stringtoolong,
  breakin,
  forwithoutnext,
  whilewithoutwend,
  wendwithoutwhile,
  duplicatedefinition,
};

struct basicerror {
  basicerrorkind kind = basicerrorkind::none;
  // The program line the error is in; -1 for none (a file too large).
  int line = -1;
};

// What a program may use. A program is untrusted input: each bound ends it
// with an error it names instead of taking the application's memory.
struct basiclimits {
  std::size_t sourcebytes = 1 << 20;      // the file
  std::size_t memorybytes = 8 << 20;      // arrays and strings together
  int gosubdepth = 4096;                  // GOSUBs not yet returned
  int fordepth = 64;                      // FOR loops open at once
  // Statements and jumps a run may take; 0 for no bound. Only tests and
  // the fuzzer set one: a user stops a runaway program with Ctrl+Break.
  std::uint64_t steps = 0;
};

// The interpreter's state: the program loaded and the run under way.
struct basicstatetype {
  basicprogram program;
  bool loaded = false;
  basiclimits limits;
  // Ctrl+Break (or Escape in the main window) asked the run to stop at its
  // next statement.
  bool breakrequested = false;
  bool running = false;
  // The run waits in the key poll (INKEY$) for a key.
  bool polling = false;
  void reset() { *this = basicstatetype{}; }
};
extern basicstatetype basicstate;

// Parses source (UTF-8 or Windows-1250) into the program that runprogram
// runs. False with the error and its line when the program cannot run; the
// program loaded before is then gone.
bool loadprogram(const std::string& source, basicerror& error);
// Runs the loaded program from its first line until END, STOP or its last
// line (kind none), or an error, which is printed and spoken as PRINT would
// and returned. Lets through what the console throws when the application
// is closing.
basicerror runprogram();
// Asks the running program to stop at its next statement with "Break".
void breakprogram();
// The error as the user reads it, in the interface language, Windows-1250:
// "Syntax error in 120".
std::string basicerrortext(const basicerror& error);
// Prints and speaks the error as PRINT would, on a line of its own.
void printbasicerror(const basicerror& error);
