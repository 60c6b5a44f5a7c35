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

std::string settingsfilefor(const std::string& executablepath) {
  auto slash = executablepath.rfind('/');
  auto dot = executablepath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return executablepath + ".ini";
  return executablepath.substr(0, dot) + ".ini";
}

void readlanguage() { langbase = readprofileinteger(settingsfile, "environment", "language", 1000); }

void writelanguage() { writeprofileinteger(settingsfile, "environment", "language", langbase); }

void readbrailledisplay() {
  brailledisplayon = readprofilebool(settingsfile, "braille", "display", true);
}

void writebrailledisplay() { writeprofilebool(settingsfile, "braille", "display", brailledisplayon); }

void readsettings(bool enumeratorexists, settingsmarks& marks) {
  struct stat st {};
  if (::stat(settingsfile.c_str(), &st) == 0) {
    voiceallowed = readprofilebool(settingsfile, "voice", "voiceallowed", true);
    zelkrasounds = readprofilebool(settingsfile, "sounds", "zelkrasounds", true);
    sndvolume = readprofileinteger(settingsfile, "sounds", "sndvolume", 0);
    braillekeys = readprofilebool(settingsfile, "keyboard", "braillekeys", false);
    marks.usesapi5 = readprofilebool(settingsfile, "Voice", "sapi5", false);
    marks.braillekeyboard = braillekeys;
  } else {
    voiceallowed = enumeratorexists;
    writeprofilebool(settingsfile, "voice", "voiceallowed", voiceallowed);
  }
}

void writesettings() {
  writeprofilebool(settingsfile, "voice", "voiceallowed", voiceallowed);
  writeprofilebool(settingsfile, "sounds", "zelkrasounds", zelkrasounds);
  writeprofileinteger(settingsfile, "sounds", "sndvolume", sndvolume);
  writeprofilebool(settingsfile, "keyboard", "braillekeys", braillekeys);
}
