// INPUT of numbers through the input dialog, and the poll for the text of the
// last key typed in the main window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct inputstate {
  // Installed by the input dialog when it is created: empties its edit box,
  // gives it the focus and shows the dialog modally; true for the OK result,
  // with the edit box's text (Windows-1250) in line. The dialog sits above
  // the console, so this is the console's only way to reach it. Without it,
  // INPUT behaves as if the dialog had been closed without OK.
  std::function<bool(std::string& line)> showinputdialog;
  void reset() { *this = {}; }
};
extern inputstate consoleinput;

// Handles the waiting window events and takes pendinginput, leaving it
// empty. When nothing is pending it sleeps until the next event first, so a
// caller that polls until it gets a text uses no processor meanwhile.
// Throws std::runtime_error once the application is quitting, since the
// text it waits for can then never come.
void takeinputline(std::string& text);

// INPUT of one numeric variable. mode 0: the first variable of a statement,
// no prompt; 2: the first, with the prompt "Vlož data"; 1: a further one,
// taking the next comma-separated value of the line already typed.
void inputnumber(double& x, std::uint8_t mode);

// Reads a value typed for INPUT: optional blanks, an optional sign, digits
// with at most one numberseparator(), an optional exponent (E or e, an
// optional sign, digits), optional blanks. False, with x untouched, for
// anything else or a value beyond a double's range.
bool texttonumber(const std::string& text, double& x);
