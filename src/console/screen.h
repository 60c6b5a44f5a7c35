// The emulated 24x80 text screen and PRINT.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console/consolestate.h"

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
// Blanks written after the cursor without a word spoken, the cursor left
// after them (a BASIC program's TAB and SPC).
void printblanks(std::size_t count);
// CLS: the 24 lines empty and the cursor at the top left.
void clearscreenhome();
std::string formatnumber(double x);
