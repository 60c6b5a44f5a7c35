// gtest main for the application's tests: a headless Qt application, a
// private HOME and runtime folder, and a temporary working folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/settings.h"
#include "voices/systemvoice.h"
#include "ui/ui.h"
#include "support/testsupport.h"

namespace testsupport {
extern std::string workfolder;
}

namespace {

// Every test starts from a fresh start of every module linked in, whatever
// its fixture does: the listener runs before the fixture is made.
class freshstarter : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testsupport::freshstart(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("ALSOFT_DRIVERS", "null", 0);
  // The application's windows look for a braille display: never the user's
  // own BRLTTY. A test with a display of its own points this at it.
  ::setenv("BRLAPI_HOST", ":59999", 1);
  // A death test's child runs this main again: it shares its parent's folders.
  const char* inherited = std::getenv("ZELKRA_TEST_ROOT");
  bool child = inherited != nullptr;
  std::string root;
  if (child) {
    root = inherited;
  } else {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zelkra-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 2;
    root = tmpl;
    ::setenv("ZELKRA_TEST_ROOT", root.c_str(), 1);
  }
  std::filesystem::create_directories(root + "/home");
  std::filesystem::create_directories(root + "/run");
  std::filesystem::create_directories(root + "/work");
  ::chmod((root + "/run").c_str(), 0700);
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  testsupport::workfolder = root + "/work";
  if (::chdir(testsupport::workfolder.c_str()) != 0) return 2;

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  ZelkraApplication app(argc, argv);
  for (const auto& setup : testsupport::setups()) setup();
  messageboxhook = [](const std::string& text) { testsupport::messages.push_back(text); };
  // Ending at once belongs in a death test's child. In the test program
  // itself it would end the run early with success, every later test unrun.
  if (!child)
    endhook = [] {
      std::fprintf(stderr, "The application ended at once outside a death test.\n");
      std::fflush(stderr);
      std::_Exit(1);
    };
  ::testing::UnitTest::GetInstance()->listeners().Append(new freshstarter);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  if (!child) std::filesystem::remove_all(root, ec);
  return rc;
}
