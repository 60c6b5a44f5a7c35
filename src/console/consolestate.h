// The console's shared state: the emulated screen, the typed text waiting to
// be read, the memory image and RND's generator, and the return-label stack.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <forward_list>
#include <functional>
#include <string>

inline constexpr int screenrows = 24;
inline constexpr int screencolumns = 80;
inline constexpr std::size_t ramsize = 65536;

class tscrcursor {
 public:
  void setcolumn(std::uint8_t c) { column = c; }
  void setrow(std::uint8_t r) { row = r; }
  std::uint8_t getcolumn() const { return column; }
  std::uint8_t getrow() const { return row; }

 private:
  std::uint8_t column = 0;  // may be 80 after a text ending at the right edge
  std::uint8_t row = 0;
};

struct consolestatetype {
  tscrcursor screencursor;
  // 0: next output on a new line; 1: right after; 2: at the next tab zone.
  std::uint8_t separatormode = 0;
  std::string inputbuffer;
  // The text of the last key typed in the main window, "" for none.
  std::string pendinginput;
  // The screen's lines, Windows-1250, each at most 80 characters; a written
  // line is padded with blanks to 80.
  std::array<std::string, screenrows> screenlines;
  // The decimal separator of numbers; 0 takes the user's locale.
  char decimalseparator = 0;
  // The pause on each leading mark of a printed text, as the notetaker made
  // it. Only the fuzzing of BASIC programs shortens it: its runs would
  // otherwise sleep far more than they compute.
  std::chrono::milliseconds markpause{300};

  // The notetaker's 64 KB memory image read by PEEK, kept in ram.dat.
  std::array<std::uint8_t, ramsize> ramimage{};
  // The value RND(0) returns: the second draw of the last RND(x > 0).
  double lastrnd = 0;
  // The generator's state; 0 when the application starts.
  std::uint32_t rndseed = 0;

  // The labels through which the built-in program's GOSUB and RETURN find
  // their way back.
  std::forward_list<std::int32_t> returnstack;

  void reset() { *this = consolestatetype{}; }
};
extern consolestatetype consolestate;
