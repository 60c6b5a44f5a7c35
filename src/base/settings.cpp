/*
 * Carries the program's settings between one in-memory object, settingsstate, and the ini file
 * whose path that object holds. Readers fill settingsstate from the file or hand a value straight
 * back, setters change memory alone, and writers store values in the file. Apart from the braille
 * display's, the keys sit in one table with their defaults, and small read and write overloads
 * pass them on to the profile functions. The path must therefore be set before the first read or
 * write, and setstartflags belongs before readsettings, which leaves several flags untouched when
 * there is no file.
 */
#include "base/settings.h"

#include <sys/stat.h>

#include "modulestate/modulestate.h"
#include "formats/profile.h"

settingsstatetype settingsstate;

namespace {
// The constant exists so that the registration runs during static initialisation; settingsstate is
// defined above it and so is constructed first.
const bool registered = registerreset([] { settingsstate.reset(); });
}  // namespace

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
constexpr integerkey screenreadermodekey{{"screenreader", "mode"}, automaticmode};
constexpr integerkey gamelanguagekey{{"environment", "gamelanguage"}, czechgame};
constexpr booleankey voicechosenkey{{"Voice", "chosen"}, false};

int read(const integerkey& k) { return readprofileinteger(settingsstate.settingsfile, k.section, k.name, k.def); }
bool read(const booleankey& k) { return readprofilebool(settingsstate.settingsfile, k.section, k.name, k.def); }
// The value's type picks the overload, not the key's: an int passed with a booleankey would be
// stored through writeprofileinteger.
void write(const settingkey& k, int value) { writeprofileinteger(settingsstate.settingsfile, k.section, k.name, value); }
void write(const settingkey& k, bool value) { writeprofilebool(settingsstate.settingsfile, k.section, k.name, value); }

}  // namespace

std::string settingsfilefor(const std::string& executablepath) {
  auto slash = executablepath.rfind('/');
  auto dot = executablepath.rfind('.');
  // A dot before the last slash belongs to a folder: "/opt/app.d/zelkra" has no extension and
  // becomes "/opt/app.d/zelkra.ini".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return executablepath + ".ini";
  return executablepath.substr(0, dot) + ".ini";
}

void setstartflags() {
  settingsstate.sapi5 = false;
  settingsstate.voiceallowed = false;
  settingsstate.zelkrasounds = true;
  settingsstate.sndvolume = 0;
  settingsstate.braillekeys = false;
}

void setlangbase(int base) { settingsstate.langbase = base; }
void setvoiceallowed(bool on) { settingsstate.voiceallowed = on; }
void setzelkrasounds(bool on) { settingsstate.zelkrasounds = on; }
void setsndvolume(int volume) { settingsstate.sndvolume = volume; }
void setbraillekeys(bool on) { settingsstate.braillekeys = on; }
void setsapi5(bool on) { settingsstate.sapi5 = on; }
void setscreenreadermode(int mode) { settingsstate.screenreadermode = mode; }

void readlanguage() { settingsstate.langbase = read(languagekey); }

void writelanguage() { write(languagekey, settingsstate.langbase); }

void setgamelanguage(int language) { settingsstate.gamelanguage = language; }

void readgamelanguage() {
  settingsstate.gamelanguage = read(gamelanguagekey) == interfacegame ? interfacegame : czechgame;
}

void writegamelanguage() {
  // Both stored values must be read before the write below, or the comparison would see no change.
  // For the same reason call this before writelanguage: once langbase is in the file, a switch
  // from 1000 to 2000 no longer shows here and the chosen voice would be kept.
  const int storedgame = read(gamelanguagekey);
  const int storedlanguage = read(languagekey);
  write(gamelanguagekey, settingsstate.gamelanguage);
  if (storedgame != settingsstate.gamelanguage || storedlanguage != settingsstate.langbase) writevoicechosen(false);
}

int gamelanguagebase() {
  // With interfacegame, langbase 2000 gives 2000, while 1000 or a base outside the three gives
  // 1000.
  if (settingsstate.gamelanguage != interfacegame) return 1000;
  return settingsstate.langbase == 2000 || settingsstate.langbase == 3000 ? settingsstate.langbase : 1000;
}

void readvoicechosen() { settingsstate.voicechosen = read(voicechosenkey); }

void writevoicechosen(bool chosen) {
  settingsstate.voicechosen = chosen;
  write(voicechosenkey, chosen);
}

void readbrailledisplay() {
  settingsstate.brailledisplayon = readprofilebool(settingsstate.settingsfile, "braille", "display", true);
}

void writebrailledisplay() { writeprofilebool(settingsstate.settingsfile, "braille", "display", settingsstate.brailledisplayon); }

void readscreenreadermode() {
  const int mode = read(screenreadermodekey);
  settingsstate.screenreadermode = mode == ownvoiceforall ? ownvoiceforall : automaticmode;
}

void writescreenreadermode() { write(screenreadermodekey, settingsstate.screenreadermode); }

void readsettings(bool enumeratorexists, settingsmarks& marks) {
  struct stat st {};
  // Only the file's existence decides the branch; a key absent from an existing file is read with
  // the default from its table entry.
  if (::stat(settingsstate.settingsfile.c_str(), &st) == 0) {
    settingsstate.voiceallowed = read(voiceallowedkey);
    settingsstate.zelkrasounds = read(zelkrasoundskey);
    settingsstate.sndvolume = read(sndvolumekey);
    settingsstate.braillekeys = read(braillekeyskey);
    // The engine kind goes into the mark alone; settingsstate.sapi5 is not set here, so the caller
    // has to carry it over.
    marks.usesapi5 = read(sapi5readkey);
    marks.braillekeyboard = settingsstate.braillekeys;
  } else {
    // Writing this one key creates the file, so the next start takes the branch above.
    settingsstate.voiceallowed = enumeratorexists;
    write(voiceallowedkey, settingsstate.voiceallowed);
  }
}

// Stores four flags; the languages, the reader mode, the braille display and the engine kind each
// have a writer of their own.
void writesettings() {
  write(voiceallowedkey, settingsstate.voiceallowed);
  write(zelkrasoundskey, settingsstate.zelkrasounds);
  write(sndvolumekey, settingsstate.sndvolume);
  write(braillekeyskey, settingsstate.braillekeys);
}

std::string readvoiceperson() {
  return readprofilestring(settingsstate.settingsfile, personkey.section, personkey.name, "");
}
int readvoicepitch() { return read(pitchkey); }
int readvoicespeed() { return read(speedkey); }
int readvoicevolume() { return read(volumekey); }

void writevoiceperson(const std::string& person) {
  writeprofilestring(settingsstate.settingsfile, personkey.section, personkey.name, person);
}
void writevoicepitch(int position) { write(pitchkey, position); }
void writevoicespeed(int position) { write(speedkey, position); }
void writevoicevolume(int position) { write(volumekey, position); }

// Asks the file and leaves settingsstate.voiceallowed as it is, so the two can differ until one is
// written or read again.
bool readvoiceallowed() { return read(voiceallowedkey); }

void writeenginekind(bool sapi5mark) { write(sapi5writekey, sapi5mark); }
