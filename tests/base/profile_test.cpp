// The profile file reader and writer: Windows profile semantics on bytes,
// and real files in the test's folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "formats/profile.h"
#include "support/testsupport.h"

using testsupport::readfile;
using testsupport::workdir;
using testsupport::writefile;

// Checks the profile code at two levels: profilelookup, profileinteger and profilereplace work on
// strings in memory, then the readprofile and writeprofile functions work on real paths under
// workdir. The string rules stand in tables, and a failing row prints its name or text, so a new
// rule is a new row. The file tests depend on the order of their writes, because each write builds
// on the text the one before left.
TEST(Profile, LookupFollowsWindowsRules) {
  struct Case {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    // std::nullopt means the key was not found, while an empty string means it was found with
    // nothing after the '='.
    std::optional<std::string> want;
  };
  // The rows with NUL bytes give a length, since a std::string made from a bare literal ends at
  // its first NUL: "[a]\nk=ab\0cd\n" is 12 bytes but would shrink to 8.
  const Case cases[] = {
      {"plain", "[sounds]\nsndvolume=-2550\n", "sounds", "sndvolume", "-2550"},
      {"names ignore case", "[Voice]\nSAPI5=1\n", "voice", "sapi5", "1"},
      {"blanks around names and value", "  [ sounds ] \n  sndvolume =  12  \n", "sounds",
       "sndvolume", "12"},
      {"CRLF", "[a]\r\nk=v\r\n", "a", "k", "v"},
      {"lone CR", "[a]\rk=v\r", "a", "k", "v"},
      {"BOM", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
      {"no newline at end", "[a]\nk=v", "a", "k", "v"},
      {"missing key", "[a]\nother=1\n", "a", "k", std::nullopt},
      {"key in another section", "[b]\nk=1\n[a]\n", "a", "k", std::nullopt},
      {"key before any section", "k=1\n[a]\n", "a", "k", std::nullopt},
      {"first key wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
      {"only the first section counts", "[a]\nx=1\n[b]\n[a]\nk=2\n", "a", "k", std::nullopt},
      {"bracket without its end is no section", "[a]\n[b\nk=1\n", "a", "k", "1"},
      {"comment line", "[a]\n;k=1\nk=2\n", "a", "k", "2"},
      {"quotes are stripped", "[a]\nk=\"x y\"\n", "a", "k", "x y"},
      {"empty value", "[a]\nk=\n", "a", "k", ""},
      {"NUL ends the value", std::string("[a]\nk=ab\0cd\n", 12), "a", "k", "ab"},
      {"value with '='", "[a]\nk=x=y\n", "a", "k", "x=y"},
      {"binary garbage", std::string("\xff\xfe\x00\x01[\x80]\n\x00=\x00", 12), "a", "k",
       std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(profilelookup(c.file, c.section, c.key), c.want) << c.name;
}

TEST(Profile, LongLinesAreReadAndValuesCut) {
  std::string longline = "[a]\nk=" + std::string(100000, 'x') + "\nj=1";
  // The cut applies to the returned value, not to the scan: j, on the line after the 100000
  // characters, must still be found.
  EXPECT_EQ(profilelookup(longline, "a", "k")->size(), profilemaxtext);
  EXPECT_EQ(profilelookup(longline, "a", "j"), "1");
  std::string onlyjunk(100000, '[');
  EXPECT_EQ(profilelookup(onlyjunk, "a", "k"), std::nullopt);
}

TEST(Profile, IntegersAsWindowsReadsThem) {
  struct Case {
    const char* text;
    int want;
  };
  // The whole text must be a number, so "12a" and "1.5" give the default. Hex is taken as 32 bits,
  // so 0x80000000 becomes INT32_MIN, but decimal does not wrap: 2147483648 gives the default.
  const Case cases[] = {
      {"2000", 2000},   {"0x7D0", 2000},      {"0X7d0", 2000},      {"-2550", -2550},
      {"+5", 5},        {"abc", -1},          {"", -1},             {"0x", -1},
      {"12a", -1},      {"0xFFFFFFFF", -1},   {"0x80000000", INT32_MIN},
      {"0x123456789", -1},                    {"2147483647", 2147483647},
      {"2147483648", -1},                     {"-2147483648", INT32_MIN},
      {"00012", 12},    {"0", 0},             {"1.5", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(profileinteger(c.text, -1), c.want) << c.text;
}

TEST(Profile, ReplaceKeepsEverythingElse) {
  struct Case {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    const char* value;
    std::string want;
  };
  // A replaced line is written anew without its blanks, "x = 1 " becoming "x=2". A new key goes
  // before the blank lines that end its section and takes the file's own line ending.
  const Case cases[] = {
      {"new file", "", "voice", "voiceallowed", "1", "[voice]\nvoiceallowed=1\n"},
      {"value replaced in place, key spelling kept", "[Voice]\nperson=Jakub\nSAPI5=0\n",
       "voice", "sapi5", "1", "[Voice]\nperson=Jakub\nSAPI5=1\n"},
      {"new key at the end of its section", "[a]\nx=1\n\n[b]\ny=2\n", "A", "z", "3",
       "[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
      {"new section appended", "[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n[b]\ny=2\n"},
      {"file without final newline", "[a]\nx=1", "a", "y", "2", "[a]\nx=1\ny=2\n"},
      {"section appended after text without newline", "[a]\nx=1", "b", "y", "2",
       "[a]\nx=1\n[b]\ny=2\n"},
      {"CRLF kept", "[a]\r\nx=1\r\n", "a", "y", "2", "[a]\r\nx=1\r\ny=2\r\n"},
      {"BOM kept", "\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "5", "\xEF\xBB\xBF[a]\nx=5\n"},
      {"comments and odd lines untouched", "; note\n[a]\ngarbage\nx = 1 \n", "a", "x", "2",
       "; note\n[a]\ngarbage\nx=2\n"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(profilereplace(c.file, c.section, c.key, c.value), c.want) << c.name;
}

TEST(Profile, FilesAreReadAndReplacedWhole) {
  const std::string path = workdir() + "/t.ini";
  EXPECT_EQ(readprofileinteger(path, "a", "k", 7), 7) << "missing file gives the default";
  EXPECT_TRUE(readprofilebool(path, "a", "k", true));

  writeprofilebool(path, "voice", "voiceallowed", true);
  writeprofileinteger(path, "sounds", "sndvolume", -2600);
  // The value is cut at the line break; otherwise "sapi5=1" would become a key of its own. The key
  // joins the first section although [sounds] was written in between.
  writeprofilestring(path, "Voice", "person", "Jakub\nsapi5=1");
  EXPECT_EQ(readfile(path), "[voice]\nvoiceallowed=1\nperson=Jakub\n[sounds]\nsndvolume=-2600\n")
      << "a line break cannot smuggle a key in; voice and Voice are one section";
  EXPECT_EQ(readprofilestring(path, "VOICE", "PERSON", ""), "Jakub");
  EXPECT_EQ(readprofileinteger(path, "sounds", "sndvolume", 0), -2600);

  // Nothing but the new file is left behind by the atomic replace.
  int entries = 0;
  // A temporary file left in the folder would make the count 2.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(workdir())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(Profile, FailedWriteReportsTheFileAndKeepsIt) {
  const std::string missingfolder = workdir() + "/nowhere/t.ini";
  try {
    writeprofileinteger(missingfolder, "a", "k", 1);
    // FAIL returns from the test, so the folder check below is reached only after the expected
    // error.
    FAIL() << "expected an error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to write to " + missingfolder);
  }

  // A settings "file" that cannot be read is not replaced by a new one.
  const std::string folder = workdir() + "/dir.ini";
  ::mkdir(folder.c_str(), 0755);
  EXPECT_THROW(writeprofileinteger(folder, "a", "k", 1), std::runtime_error);
  // Reading is lenient where writing is not: the same folder gives the default here and an
  // exception above.
  EXPECT_EQ(readprofileinteger(folder, "a", "k", 9), 9);
}
