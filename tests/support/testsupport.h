// What every test of the application shares: a fresh temporary working
// folder, the settings file in it, and message boxes recorded, not shown.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Message box texts (Windows-1250) shown since the last reset.
extern std::vector<std::string> messages;

// The temporary folder this test binary works in (also the current folder).
std::string workdir();

// Where every test case starts (the test main runs it before each test's
// fixture is made): each module linked into the test program back to its
// start-up state, the working folder empty, no messages recorded, and the
// settings file workdir()/zelkra.ini. A test calls it itself only to start
// the application anew in the middle of a case.
void freshstart();

std::string readfile(const std::string& path);
void writefile(const std::string& path, const std::string& bytes);

// Folder with the built executable and its data files (sounds.dat ...):
// ZELKRA_BIN_DIR, else the build's own.
std::string bindir();

// Steps the test main runs before any test, registered by the support code
// of modules that need them (see speechsupport.cpp).
std::vector<std::function<void()>>& setups();

// Windows-1250 from UTF-8, for writing Czech expectations in tests.
std::string cp(const char* utf8);

}  // namespace testsupport
