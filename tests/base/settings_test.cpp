// The settings file's keys, defaults and first-start behaviour.
#include <gtest/gtest.h>

#include "base/settings.h"
#include "support/testsupport.h"

using testsupport::readfile;
using testsupport::writefile;

// Checks how settings travel between the ini file and the global settingsstate. Apart from the
// file name rule, a test prepares the file or some fields, calls a read or write function, then
// compares the fields or the file's exact text. As the state is shared and outlives a call,
// several tests first put a wrong value in a field, so that only a real read can make it right.
// readsettings also reports through a settingsmarks object, which the caller passes in.
TEST(Settings, FileNameIsTheExecutablesWithIni) {
  EXPECT_EQ(settingsfilefor("/opt/z/zelkra"), "/opt/z/zelkra.ini");
  EXPECT_EQ(settingsfilefor("/opt/z/zelkra.bin"), "/opt/z/zelkra.ini");
  // The dot in z.d belongs to a folder, so only an extension in the last part of the path is
  // replaced; cutting at any last dot would give /opt/z.ini.
  EXPECT_EQ(settingsfilefor("/opt/z.d/zelkra"), "/opt/z.d/zelkra.ini");
}

TEST(Settings, ValuesReadFromTheFile) {
  struct Case {
    const char* name;
    std::string file;
    int langbase;
    bool voiceallowed, zelkrasounds;
    int sndvolume;
    bool braillekeys, sapi5mark;
  };
  // A key that is absent or unreadable gives its default: language 1000, voice and sounds on,
  // volume 0, braille keys off, no SAPI5 mark. The garbage row needs its length of 9 because its
  // first byte is NUL.
  const Case cases[] = {
      {"only Voice/SAPI5", "[Voice]\nSAPI5=1\n", 1000, true, true, 0, false, true},
      {"hex language", "[environment]\nlanguage=0x7D0\n", 2000, true, true, 0, false, false},
      {"unreadable volume", "[sounds]\nsndvolume=abc\n", 1000, true, true, 0, false, false},
      {"all set", "[environment]\nlanguage=3000\n[voice]\nvoiceallowed=0\n[sounds]\n"
                  "zelkrasounds=0\nsndvolume=-2550\n[keyboard]\nbraillekeys=1\n",
       3000, false, false, -2550, true, false},
      {"garbage file", std::string("\x00\xff[[[\n=\n\x01", 9), 1000, true, true, 0, false, false},
  };
  for (const auto& c : cases) {
    testsupport::freshstart();
    writefile(settingsstate.settingsfile, c.file);
    // The language has a reader of its own, so both calls are needed before the fields can be
    // compared.
    readlanguage();
    settingsmarks marks;
    readsettings(false, marks);
    EXPECT_EQ(settingsstate.langbase, c.langbase) << c.name;
    EXPECT_EQ(settingsstate.voiceallowed, c.voiceallowed) << c.name;
    EXPECT_EQ(settingsstate.zelkrasounds, c.zelkrasounds) << c.name;
    EXPECT_EQ(settingsstate.sndvolume, c.sndvolume) << c.name;
    EXPECT_EQ(settingsstate.braillekeys, c.braillekeys) << c.name;
    EXPECT_EQ(marks.braillekeyboard, c.braillekeys) << c.name;
    EXPECT_EQ(marks.usesapi5, c.sapi5mark) << c.name;
    EXPECT_EQ(readfile(settingsstate.settingsfile), c.file) << c.name << ": reading writes nothing";
  }
}

TEST(Settings, FirstStartCreatesTheFileWithVoiceAllowedOnly) {
  for (bool enumerator : {true, false}) {
    testsupport::freshstart();
    settingsmarks marks;
    // Without a file the first argument decides voiceallowed and is stored. With a file it does
    // not: the rows above pass false and still expect true where the key is absent.
    readsettings(enumerator, marks);
    EXPECT_EQ(settingsstate.voiceallowed, enumerator);
    EXPECT_EQ(readfile(settingsstate.settingsfile),
              std::string("[voice]\nvoiceallowed=") + (enumerator ? "1" : "0") + "\n");
    EXPECT_TRUE(settingsstate.zelkrasounds);
    EXPECT_FALSE(marks.usesapi5);
  }
}

TEST(Settings, NonzeroBooleanIsWrittenBackAsOne) {
  // Any nonzero number reads as true and the number itself is lost, so the 2 comes back as 1. Keys
  // the file lacked are added: zelkrasounds at the end of [sounds], braillekeys in a new section.
  writefile(settingsstate.settingsfile, "[voice]\nvoiceallowed=2\n[sounds]\nsndvolume=-100\n");
  settingsmarks marks;
  readsettings(false, marks);
  EXPECT_TRUE(settingsstate.voiceallowed);
  writesettings();
  EXPECT_EQ(readfile(settingsstate.settingsfile),
            "[voice]\nvoiceallowed=1\n[sounds]\nsndvolume=-100\nzelkrasounds=1\n"
            "[keyboard]\nbraillekeys=0\n");
}

TEST(Settings, LanguageRoundTrip) {
  settingsstate.langbase = 3000;
  writelanguage();
  // Cleared so that 3000 can come only from the file.
  settingsstate.langbase = 0;
  readlanguage();
  EXPECT_EQ(settingsstate.langbase, 3000);
}

TEST(Settings, GameLanguageIsCzechUnlessSetToTheInterfaces) {
  struct Case {
    const char* file;
    int gamelanguage;
  };
  // Only 1 selects interfacegame; a missing key, another number and unreadable text all give
  // czechgame.
  const Case cases[] = {
      {"", czechgame},
      {"[environment]\nlanguage=2000\n", czechgame},
      {"[environment]\ngamelanguage=1\n", interfacegame},
      {"[environment]\ngamelanguage=2\n", czechgame},
      {"[environment]\ngamelanguage=abc\n", czechgame},
  };
  for (const Case& c : cases) {
    testsupport::writefile(settingsstate.settingsfile, c.file);
    // Set beforehand so that a reader that leaves the field alone when the key is missing would
    // fail.
    settingsstate.gamelanguage = 7;
    readgamelanguage();
    EXPECT_EQ(settingsstate.gamelanguage, c.gamelanguage) << c.file;
  }

  // The base of the game's texts: the interface's only for English and
  // Slovak, and only when the game follows it.
  const int bases[] = {1000, 2000, 3000, 4000, 0};
  for (int base : bases) {
    settingsstate.langbase = base;
    settingsstate.gamelanguage = czechgame;
    EXPECT_EQ(gamelanguagebase(), 1000) << base;
    settingsstate.gamelanguage = interfacegame;
    // Bases 2000 and 3000 are returned as they are; 1000, 4000 and 0 all give 1000.
    EXPECT_EQ(gamelanguagebase(), base == 2000 || base == 3000 ? base : 1000) << base;
  }
}

TEST(Settings, ANewGameLanguageForgetsTheVoiceChosenForTheOldOne) {
  testsupport::writefile(settingsstate.settingsfile, "[environment]\nlanguage=2000\n[Voice]\nchosen=1\n");
  readlanguage();
  readvoicechosen();
  EXPECT_TRUE(settingsstate.voicechosen);
  // Stored again unchanged: the voice stays the user's.
  writegamelanguage();
  // The file had no gamelanguage key, so the write adds 0, the default. That is no change of
  // language, and chosen stays 1.
  EXPECT_EQ(readfile(settingsstate.settingsfile),
            "[environment]\nlanguage=2000\ngamelanguage=0\n[Voice]\nchosen=1\n");
  EXPECT_TRUE(settingsstate.voicechosen);

  setgamelanguage(interfacegame);
  writegamelanguage();
  EXPECT_EQ(readfile(settingsstate.settingsfile),
            "[environment]\nlanguage=2000\ngamelanguage=1\n[Voice]\nchosen=0\n");
  EXPECT_FALSE(settingsstate.voicechosen);

  // So does a new interface language, which the game follows.
  writevoicechosen(true);
  // The game now follows the interface, so going from 2000 to 3000 changes its language too. The
  // choice is then read back from the file, which shows that the loss was stored and not just made
  // in memory.
  setlangbase(3000);
  writegamelanguage();
  writelanguage();
  readvoicechosen();
  EXPECT_FALSE(settingsstate.voicechosen);
  readgamelanguage();
  EXPECT_EQ(settingsstate.gamelanguage, interfacegame);
}

TEST(Settings, VoiceKeysKeepTheirSpellingAndDefaults) {
  // These reads must not create the file: the readsettings call below still has to meet a first
  // start and write voiceallowed=1.
  EXPECT_EQ(readvoiceperson(), "");
  EXPECT_EQ(readvoicepitch(), 0);
  EXPECT_EQ(readvoicespeed(), 0);
  EXPECT_EQ(readvoicevolume(), 255);
  EXPECT_TRUE(readvoiceallowed());

  settingsmarks marks;
  readsettings(true, marks);  // a first start: [voice] voiceallowed=1
  writeenginekind(true);
  writevoiceperson("Jakub");
  writevoicepitch(20);
  writevoicespeed(300);
  writevoicevolume(200);
  EXPECT_EQ(readfile(settingsstate.settingsfile),
            "[voice]\nvoiceallowed=1\nSAPI5=1\nperson=Jakub\npitch=20\nspeed=300\nvolume=200\n")
      << "voice and Voice are one section, created by the first key written";
  EXPECT_EQ(readvoiceperson(), "Jakub");
  EXPECT_EQ(readvoicepitch(), 20);
  EXPECT_EQ(readvoicespeed(), 300);
  EXPECT_EQ(readvoicevolume(), 200);
  readsettings(false, marks);
  EXPECT_TRUE(marks.usesapi5) << "written as SAPI5, read as sapi5";
  writeenginekind(false);
  // The same marks object is used again, so readsettings must clear usesapi5 as well as set it.
  readsettings(false, marks);
  EXPECT_FALSE(marks.usesapi5);
}

TEST(Settings, BrailleDisplayIsOnUnlessTurnedOff) {
  struct Case {
    const char* name;
    const char* file;
    bool on;
  };
  const Case cases[] = {
      {"no file", nullptr, true},
      {"no key", "[voice]\nvoiceallowed=1\n", true},
      {"off", "[braille]\ndisplay=0\n", false},
      {"on", "[Braille]\nDisplay=1\n", true},
      {"unreadable", "[braille]\ndisplay=yes\n", true},
  };
  for (const auto& c : cases) {
    testsupport::freshstart();
    if (c.file) writefile(settingsstate.settingsfile, c.file);
    // Starts as the opposite of the expected value, so the reader has to set the flag in every
    // row, even with no file.
    settingsstate.brailledisplayon = !c.on;
    readbrailledisplay();
    EXPECT_EQ(settingsstate.brailledisplayon, c.on) << c.name;
  }
  testsupport::freshstart();
  writefile(settingsstate.settingsfile, "[voice]\nvoiceallowed=1\n");
  settingsstate.brailledisplayon = false;
  writebrailledisplay();
  EXPECT_EQ(readfile(settingsstate.settingsfile), "[voice]\nvoiceallowed=1\n[braille]\ndisplay=0\n");
}
