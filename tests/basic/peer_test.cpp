// The interpreter beside PC-BASIC, a GW-BASIC-compatible interpreter run
// headless: each program of peer/ runs in both and what each printed is
// compared line by line. The console's own PRINT rules are not compared:
// it prints a number without GW-BASIC's sign blank and trailing blank, with
// a 0 before the point and no "+" in the exponent, and has tab zones of its
// own; so blanks are left out of both sides, and GW-BASIC's ".5" and "E+"
// read "0.5" and "E". The programs where we differ beyond that on purpose
// are named below with why; for them the test holds that we still differ.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "base/settings.h"
#include "basic/program.h"
#include "console/input.h"
#include "console/screen.h"
#include "formats/cp1250.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

const fs::path peerdir = ZELKRA_BASIC_PEER;

const std::map<std::string, std::string> differences = {
    {"precision",
     "numbers are the console's doubles, printed to 15 digits; GW-BASIC's are single precision, printed to 7"},
    {"division_by_zero",
     "division by zero ends the program, naming its line; GW-BASIC prints the error and goes on with the "
     "largest number"},
    {"stop", "STOP ends the run as END does; GW-BASIC says \"Break in\" the line, for a CONT that a run here has not"},
    {"syntax_at_load",
     "a syntax error is found as the program is loaded, before any line runs; GW-BASIC finds it when its line runs"},
};

std::string readfile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines without blanks, GW-BASIC's number forms read as the console's,
// and without the empty lines at the end.
strings normalized(const std::string& text) {
  static const std::regex barepoint("(^|[^0-9A-Za-z.])\\.([0-9])");
  strings lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // PC-BASIC ends an error's line with a byte 255 of its own.
    line = std::regex_replace(line, barepoint, "$010.$2");
    std::string out;
    for (char c : line)
      if (c != ' ' && c != '\r' && c != '\xFF') out += c;
    for (std::size_t at; (at = out.find("E+")) != std::string::npos;) out.erase(at + 1, 1);
    lines.push_back(out);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::string joined(const strings& lines) {
  std::string out;
  for (const std::string& l : lines) out += "    " + l + "\n";
  return out;
}

class Peer : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    settingsstate.sapi5 = true;
    settingsstate.zelkrasounds = false;
    settingsstate.langbase = 2000;  // GW-BASIC's error texts are the English ones
    standins::connectvoice();
    consolestate.decimalseparator = '.';
    basicstate.limits.steps = 2'000'000;
    clearscreen();
    resetconsole();
  }
  void TearDown() override {
    processmessages();
    speechstate.voice5.reset();
  }
};

TEST_P(Peer, PrintsWhatPcBasicPrints) {
  ASSERT_TRUE(fs::exists("/usr/bin/pcbasic")) << "PC-BASIC is missing: scripts/setup.sh installs python3-pcbasic";
  const std::string source = readfile(peerdir / (GetParam() + ".bas"));

  // PC-BASIC reads its program with CR LF line ends, from its own folder.
  std::string crlf;
  for (char c : source) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  fs::create_directory("peer");
  std::ofstream("peer/PROG.BAS", std::ios::binary) << crlf;
  const int status = std::system(
      "cd peer && timeout 120 pcbasic --interface=none --run=PROG.BAS --quit=True --output=OUT.TXT "
      "</dev/null >/dev/null 2>&1");
  ASSERT_EQ(status, 0) << "pcbasic failed";
  const strings theirs = normalized(readfile("peer/OUT.TXT"));

  basicerror error;
  if (loadprogram(source, error)) runprogram();
  else printbasicerror(error);
  std::string screen;
  for (const std::string& line : consolestate.screenlines) screen += cp1250toutf8(line) + "\n";
  ASSERT_LT(consolestate.screencursor.getrow(), screenrows - 1) << "a case's output must fit the screen unscrolled";
  const strings ours = normalized(screen);

  const auto difference = differences.find(GetParam());
  if (difference == differences.end()) {
    EXPECT_EQ(ours, theirs) << "ours:\n" << joined(ours) << "PC-BASIC's:\n" << joined(theirs);
  } else {
    EXPECT_NE(ours, theirs) << "we no longer differ from GW-BASIC where we did on purpose: "
                            << difference->second;
    std::printf("differs on purpose: %s: %s\nours:\n%sPC-BASIC's:\n%s", GetParam().c_str(),
                difference->second.c_str(), joined(ours).c_str(), joined(theirs).c_str());
  }
}

strings casenames() {
  strings names;
  for (const auto& entry : fs::directory_iterator(peerdir))
    if (entry.path().extension() == ".bas") names.push_back(entry.path().stem());
  std::sort(names.begin(), names.end());
  return names;
}

INSTANTIATE_TEST_SUITE_P(Corpus, Peer, ::testing::ValuesIn(casenames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
