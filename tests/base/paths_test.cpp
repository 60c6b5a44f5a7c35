// Where the files live: the portable layout beside the executable, or the
// installed one with the user's XDG folders, decided from real folders and
// never from whether a data file is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/paths.h"
#include "base/settings.h"
#include "support/testsupport.h"

namespace fs = std::filesystem;
using testsupport::writefile;

namespace {

// Checks how the places of the settings, data and user files are chosen, and what follows when the
// choice is applied. inputfor() supplies invented paths under a root in the work folder, the tests
// build real folders there, and decidepaths() turns both into a pathslayout. usepaths() then puts
// a layout into the shared state that datafile(), ramdatfile() and settingsstate reflect, so it
// has to come before checks on those. testsupport::freshstart() sets that state back.
pathsinput inputfor(const std::string& root) {
  pathsinput in;
  in.executablepath = root + "/prefix/bin/zelkra";
  in.home = root + "/home";
  in.installeddatafolder = "/compiled/in/share/zelkra";
  return in;
}

}  // namespace

// prefix/bin exists and is writable in each case here, so it is the share/zelkra folder beside it
// that makes a layout installed, whether or not it holds any file.
TEST(Paths, LayoutDecidedFromTheFoldersAroundTheExecutable) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // under the root, before deciding; a "/" at the end makes a folder
    std::string xdgconfighome, xdgdatahome;
    bool installed;
    // Portable cases expect both folder fields empty, which stands for bare file names in the
    // working folder.
    std::string settingsfile, datafolder, userdatafolder;  // "@" is the root
  };
  const Case cases[] = {
      {"build folder: data and a writable folder", {"prefix/bin/sounds.dat"}, "", "",
       false, "@/prefix/bin/zelkra.ini", "", ""},
      {"build folder with its settings file", {"prefix/bin/sounds.dat", "prefix/bin/zelkra.ini"}, "", "",
       false, "@/prefix/bin/zelkra.ini", "", ""},
      // A lost data file is reported by its bare name; it does not send the
      // settings to the XDG folders.
      {"a portable copy that lost sounds.dat stays portable", {"prefix/bin/czech.zbt"}, "", "",
       false, "@/prefix/bin/zelkra.ini", "", ""},
      {"a portable copy with only its settings file stays portable", {"prefix/bin/zelkra.ini"}, "", "",
       false, "@/prefix/bin/zelkra.ini", "", ""},
      {"installed: data in share beside bin", {"prefix/share/zelkra/sounds.dat"}, "", "",
       true, "@/home/.config/zelkra/zelkra.ini", "@/prefix/share/zelkra", "@/home/.local/share/zelkra"},
      {"an installed copy that lost sounds.dat stays installed", {"prefix/share/zelkra/"}, "", "",
       true, "@/home/.config/zelkra/zelkra.ini", "@/prefix/share/zelkra", "@/home/.local/share/zelkra"},
      {"a settings file beside an installed executable is not the portable layout",
       {"prefix/bin/zelkra.ini", "prefix/bin/sounds.dat", "prefix/share/zelkra/sounds.dat"}, "", "",
       true, "@/home/.config/zelkra/zelkra.ini", "@/prefix/share/zelkra", "@/home/.local/share/zelkra"},
      {"the XDG folders as set", {"prefix/share/zelkra/sounds.dat"}, "@/cfg", "@/data",
       true, "@/cfg/zelkra/zelkra.ini", "@/prefix/share/zelkra", "@/data/zelkra"},
      {"relative XDG folders count as unset", {"prefix/share/zelkra/"}, "cfg", "data",
       true, "@/home/.config/zelkra/zelkra.ini", "@/prefix/share/zelkra", "@/home/.local/share/zelkra"},
  };
  for (const auto& c : cases) {
    // Portable cases apply their layout below, so the shared state is set back before the next
    // case.
    testsupport::freshstart();
    const std::string root = testsupport::workdir() + "/case";
    // Folders of the case before would change the decision, above all a share/zelkra left behind.
    fs::remove_all(root);
    fs::create_directories(root + "/prefix/bin");
    for (const auto& f : c.files) {
      // The slash at the end asks for an empty folder; other entries become small files whose
      // content does not matter.
      if (f.back() == '/') {
        fs::create_directories(root + "/" + f);
        continue;
      }
      fs::create_directories(fs::path(root + "/" + f).parent_path());
      writefile(root + "/" + f, "x");
    }
    // Replaces a leading "@" by the root: "@/cfg" becomes root + "/cfg", while "cfg" and "" pass
    // unchanged. The test for empty comes first, so s[0] is read only when there is a character.
    auto at = [&](std::string s) { return s.empty() || s[0] != '@' ? s : root + s.substr(1); };
    pathsinput in = inputfor(root);
    in.xdgconfighome = at(c.xdgconfighome);
    in.xdgdatahome = at(c.xdgdatahome);
    const pathslayout got = decidepaths(in);
    EXPECT_EQ(got.installed, c.installed) << c.name;
    EXPECT_EQ(got.settingsfile, at(c.settingsfile)) << c.name;
    EXPECT_EQ(got.datafolder, at(c.datafolder)) << c.name;
    EXPECT_EQ(got.userdatafolder, at(c.userdatafolder)) << c.name;
    // Only portable layouts are applied here, as usepaths() makes the user's folders for an
    // installed one.
    if (!got.installed) {
      usepaths(got);
      EXPECT_EQ(datafile("sounds.dat"), "sounds.dat") << c.name << ": the bare name, in the message too";
    }
  }
}

TEST(Paths, ReadOnlyFolderWithoutSettingsIsNotPortable) {
  // Permission bits do not hold root back, so the folder would still count as writable.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write every folder";
  testsupport::freshstart();
  const std::string root = testsupport::workdir() + "/ro";
  fs::create_directories(root + "/prefix/bin");
  writefile(root + "/prefix/bin/sounds.dat", "x");
  ::chmod((root + "/prefix/bin").c_str(), 0555);
  // Decided while the folder is read-only. The permission is given back before the checks, so the
  // folder can be removed again even if they fail.
  const pathslayout got = decidepaths(inputfor(root));
  ::chmod((root + "/prefix/bin").c_str(), 0755);
  EXPECT_TRUE(got.installed);
  // Without share/zelkra beside bin, the data folder falls back to the compiled-in path, which
  // need not exist for this test.
  EXPECT_EQ(got.datafolder, "/compiled/in/share/zelkra") << "no data folder beside bin";
}

TEST(Paths, InstalledLayoutMakesTheUsersFoldersAndPointsTheFilesThere) {
  testsupport::freshstart();
  const std::string root = testsupport::workdir() + "/inst";
  fs::create_directories(root + "/prefix/bin");
  fs::create_directories(root + "/prefix/share/zelkra");
  // The share/zelkra folder just made leads to the installed layout. No XDG folder is set, so the
  // user's files go below home.
  const pathslayout layout = decidepaths(inputfor(root));
  usepaths(layout);
  EXPECT_TRUE(fs::is_directory(root + "/home/.config/zelkra"));
  EXPECT_TRUE(fs::is_directory(root + "/home/.local/share/zelkra"));
  // The word struct is needed, because stat names both the type and the function called below.
  struct stat st {};
  ASSERT_EQ(::stat((root + "/home/.local").c_str(), &st), 0);
  // The mask drops the file type bits. .local is only a step on the way to the data folder, yet it
  // too must be closed to group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a base folder made for the user alone";
  EXPECT_EQ(settingsstate.settingsfile, root + "/home/.config/zelkra/zelkra.ini");
  EXPECT_EQ(datafile("czech.zbt"), root + "/prefix/share/zelkra/czech.zbt");
  EXPECT_EQ(ramdatfile(), root + "/home/.local/share/zelkra/ram.dat");
  // A first start: reading the settings creates the file in the new folder.
  settingsmarks marks;
  // Needs usepaths() first: the file is created at settingsfile, inside a folder which that call
  // has made.
  readsettings(true, marks);
  EXPECT_TRUE(fs::exists(settingsstate.settingsfile));

  // Undoes the applied layout, so that both names become relative to the working folder again.
  testsupport::freshstart();
  EXPECT_EQ(datafile("czech.zbt"), "czech.zbt") << "a fresh start opens data in the working folder";
  EXPECT_EQ(ramdatfile(), "ram.dat");
}
