// The benchmark command: each section measures and adds rows to one table.
#pragma once
#include <string>
#include <vector>

struct benchrow {
  std::string what;      // what was measured
  std::string measured;  // the figure, with its unit
  std::string target;    // the goal, "" when there is none
  bool ok = true;        // whether the figure meets the goal
};
using benchtable = std::vector<benchrow>;

// Folder holding the built executable and its data files.
std::string benchbindir();

// --brief: sections that can shorten their runs do, for the smoke run.
bool benchbrief();

// CPU time this process has used, user and system, in seconds.
double cpuseconds();
// A share of a core as the table shows it, "0.079 % of a core".
std::string percentofcore(double percent);

void benchstartup(benchtable& table);
void benchinput(benchtable& table);
void benchtyping(benchtable& table);
void benchpauses(benchtable& table);
void benchsound(benchtable& table);
void benchspeech(benchtable& table);
void benchbraille(benchtable& table);
void benchgame(benchtable& table);
void benchbasic(benchtable& table);

// The start-up measurement runs in a child process started with this option.
int benchstartupchild(int argc, char** argv);
// The sound measured through a private sound server: a child process started
// with --sound-server-child, which prints its rows for the parent.
int benchsoundserverchild(int argc, char** argv);
