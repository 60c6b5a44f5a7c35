// The emulated 24x80 text screen and PRINT.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr int screenrows = 24;
inline constexpr int screencolumns = 80;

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

extern tscrcursor screencursor;
// 0: next output on a new line; 1: right after; 2: at the next tab zone.
extern std::uint8_t separatormode;
extern std::string inputbuffer;
// The text of the last key typed in the main window, "" for none.
extern std::string pendinginput;

// The screen's lines, Windows-1250, each at most 80 characters; a written
// line is padded with blanks to 80.
extern std::array<std::string, screenrows> screenlines;
// Called after every change of the screen; the main window shows the lines.
extern std::function<void()> screenchanged;

// The decimal separator of numbers; 0 takes the user's locale.
extern char decimalseparator;
// The separator in force: decimalseparator, else the locale's (a point where
// the locale's is not one character). PRINT writes it and INPUT reads it.
char numberseparator();

// Makes the 24 lines empty (start-up).
void clearscreen();
void resetconsole();
void writescreen(const std::string& text);
// How PRINT speaks a text: the number of leading marks . , ; ? (after
// blanks and control characters) each paused on for 300 ms, and in spoken
// what is said after them; without such marks, the whole text as passed.
std::size_t leadingmarks(const std::string& text, std::string& spoken);
void printtext(const std::string& text, std::uint8_t mode);
void printnumber(std::uint8_t mode, double x);
std::string formatnumber(double x);
