/*
 * Backs the test main and the tests with shared state: the recorded messages, the working folder
 * and the list of set-up steps, plus helpers for files and encoding.
 */
#include "support/testsupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/settings.h"
#include "formats/cp1250.h"
#include "modulestate/modulestate.h"

namespace testsupport {

std::vector<std::string> messages;
std::string workfolder;

std::string workdir() { return workfolder; }

void freshstart() {
  namespace fs = std::filesystem;
  resetmodules();
  for (const auto& entry : fs::directory_iterator(workfolder)) fs::remove_all(entry.path());
  messages.clear();
  // Set after resetmodules(), so a reset of the settings cannot undo it.
  settingsstate.settingsfile = workfolder + "/zelkra.ini";
}

std::string readfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writefile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string bindir() {
  if (const char* d = std::getenv("ZELKRA_BIN_DIR"); d && *d) return d;
  return ZELKRA_BIN_DIR;
}

std::vector<std::function<void()>>& setups() {
  // Made on the first call, so static initialisers in other source files can register steps
  // whatever order they run in.
  static std::vector<std::function<void()>> steps;
  return steps;
}

std::string cp(const char* utf8) { return utf8tocp1250(utf8); }

}  // namespace testsupport
