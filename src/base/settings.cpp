#include "base/settings.h"

#include <sys/stat.h>

#include "platform/profile.h"

int langbase = 1000;
bool voiceallowed = false;
bool zelkrasounds = true;
int sndvolume = 0;
bool braillekeys = false;
bool sapi5 = false;
bool brailledisplayon = true;
std::string settingsfile = "zelkra.ini";

namespace {

// Every key of the settings file, in one place. Section and key names are
// matched without regard to case, but a key written for the first time is
// spelled as here, so the spellings the file has always had are kept: the
// voice flag in "voice", the voice engine's keys in "Voice", the engine kind
// read as "sapi5" and written as "SAPI5".
struct settingkey {
  const char* section;
  const char* name;
};
struct integerkey : settingkey {
  int def;
};
struct booleankey : settingkey {
  bool def;
};

constexpr integerkey languagekey{{"environment", "language"}, 1000};
constexpr booleankey voiceallowedkey{{"voice", "voiceallowed"}, true};
constexpr booleankey zelkrasoundskey{{"sounds", "zelkrasounds"}, true};
constexpr integerkey sndvolumekey{{"sounds", "sndvolume"}, 0};
constexpr booleankey braillekeyskey{{"keyboard", "braillekeys"}, false};
constexpr booleankey sapi5readkey{{"Voice", "sapi5"}, false};
constexpr settingkey sapi5writekey{"Voice", "SAPI5"};
constexpr settingkey personkey{"Voice", "person"};
constexpr integerkey pitchkey{{"Voice", "pitch"}, 0};
constexpr integerkey speedkey{{"Voice", "speed"}, 0};
constexpr integerkey volumekey{{"Voice", "volume"}, 255};

int read(const integerkey& k) { return readprofileinteger(settingsfile, k.section, k.name, k.def); }
bool read(const booleankey& k) { return readprofilebool(settingsfile, k.section, k.name, k.def); }
void write(const settingkey& k, int value) { writeprofileinteger(settingsfile, k.section, k.name, value); }
void write(const settingkey& k, bool value) { writeprofilebool(settingsfile, k.section, k.name, value); }

}  // namespace

std::string settingsfilefor(const std::string& executablepath) {
  auto slash = executablepath.rfind('/');
  auto dot = executablepath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return executablepath + ".ini";
  return executablepath.substr(0, dot) + ".ini";
}

void readlanguage() { langbase = read(languagekey); }

void writelanguage() { write(languagekey, langbase); }

void readbrailledisplay() {
  brailledisplayon = readprofilebool(settingsfile, "braille", "display", true);
}

void writebrailledisplay() { writeprofilebool(settingsfile, "braille", "display", brailledisplayon); }

void readsettings(bool enumeratorexists, settingsmarks& marks) {
  struct stat st {};
  if (::stat(settingsfile.c_str(), &st) == 0) {
    voiceallowed = read(voiceallowedkey);
    zelkrasounds = read(zelkrasoundskey);
    sndvolume = read(sndvolumekey);
    braillekeys = read(braillekeyskey);
    marks.usesapi5 = read(sapi5readkey);
    marks.braillekeyboard = braillekeys;
  } else {
    voiceallowed = enumeratorexists;
    write(voiceallowedkey, voiceallowed);
  }
}

void writesettings() {
  write(voiceallowedkey, voiceallowed);
  write(zelkrasoundskey, zelkrasounds);
  write(sndvolumekey, sndvolume);
  write(braillekeyskey, braillekeys);
}

std::string readvoiceperson() {
  return readprofilestring(settingsfile, personkey.section, personkey.name, "");
}
int readvoicepitch() { return read(pitchkey); }
int readvoicespeed() { return read(speedkey); }
int readvoicevolume() { return read(volumekey); }

void writevoiceperson(const std::string& person) {
  writeprofilestring(settingsfile, personkey.section, personkey.name, person);
}
void writevoicepitch(int position) { write(pitchkey, position); }
void writevoicespeed(int position) { write(speedkey, position); }
void writevoicevolume(int position) { write(volumekey, position); }

bool readvoiceallowed() { return read(voiceallowedkey); }

void writeenginekind(bool sapi5mark) { write(sapi5writekey, sapi5mark); }
