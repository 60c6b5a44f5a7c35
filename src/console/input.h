// INPUT of numbers through the input dialog, and the poll for the text of the
// last key typed in the main window.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "console/seams.h"

// A key typed in the main window (or its counterpart on a braille display)
// leaves its text for the program, replacing any text not taken yet ("" for
// a key that types nothing the program reads).
void typekey(const std::string& text);
// The text typed ahead is dropped, as when the screen review opens.
void forgettypedkey();

// Handles the waiting window events and takes pendinginput, leaving it
// empty. When nothing is pending it sleeps until the next event first, so a
// caller that polls until it gets a text uses no processor meanwhile.
// Throws std::runtime_error once the application is quitting, since the
// text it waits for can then never come.
void takeinputline(std::string& text);

// INPUT of one numeric variable. mode 0: the first variable of a statement,
// no prompt; 2: the first, with the prompt "Vlož data"; 1: a further one,
// taking the next comma-separated value of the line already typed. False,
// with x untouched, when the input dialog was closed without OK.
bool inputnumber(double& x, std::uint8_t mode);
// INPUT of one string variable, with inputnumber's modes: the next
// comma-separated value of the line, without its outer blanks; a value in
// double quotes keeps its blanks and commas. False, with text untouched,
// when the input dialog was closed without OK.
bool inputstring(std::string& text, std::uint8_t mode);

// Reads a value typed for INPUT: optional blanks, an optional sign, digits
// with at most one numberseparator(), an optional exponent (E or e, an
// optional sign, digits), optional blanks. False, with x untouched, for
// anything else or a value beyond a double's range.
bool texttonumber(const std::string& text, double& x);
