// The settings file beside the executable and the settings flags in memory.
#pragma once
#include <string>

// The settings flags everyone reads, and where the settings file is.
struct settingsstatetype {
  int langbase = 1000;             // interface language: 1000 Czech, 2000 English, 3000 Slovak
  bool voiceallowed = false;       // speech through the voice engine is allowed
  bool zelkrasounds = true;        // the device's tones, clicks and beep
  int sndvolume = 0;               // attenuation in hundredths of a decibel, -10000..0
  bool braillekeys = false;        // the chord keyboard is on
  bool sapi5 = false;              // engine kind: true = the system voice
  bool brailledisplayon = true;    // a refreshable braille display is used when there is one
  int screenreadermode = 0;        // beside a screen reader: a screenreadermode value
  int gamelanguage = 0;            // the card game's language: a gamelanguage value
  // The user has chosen a voice in the voice dialog since the game's
  // language was last set: the voice stays as chosen.
  bool voicechosen = false;
  // The executable's path with ".ini" in place of its extension. Set by the
  // entry from the executable's path; tests point it at a temporary folder.
  std::string settingsfile = "zelkra.ini";
  void reset() { *this = settingsstatetype{}; }
};
extern settingsstatetype settingsstate;

std::string settingsfilefor(const std::string& executablepath);

// The flags are set here only; the other modules set them through these.
// Start-up: voiceallowed, sapi5 and braillekeys off, the device sounds on at
// full volume, before the settings file is read.
void setstartflags();
void setlangbase(int base);
void setvoiceallowed(bool on);
void setzelkrasounds(bool on);
void setsndvolume(int volume);
void setbraillekeys(bool on);
void setsapi5(bool on);
void setscreenreadermode(int mode);

void readlanguage();
void writelanguage();

// The language the card game speaks ([environment] gamelanguage).
enum gamelanguage : int {
  // The notetaker's Czech game, whatever the interface language.
  czechgame = 0,
  // The interface language: an English or Slovak game in those interfaces.
  interfacegame = 1,
};
void setgamelanguage(int language);
// A value outside the two reads as czechgame.
void readgamelanguage();
// Writes the game's language and, when it or the interface language has
// changed since the file last held them, forgets the voice chosen in the
// voice dialog ([Voice] chosen), so that the voice follows the game again.
void writegamelanguage();
// The language base the game's texts are in: langbase when the game follows
// an English or Slovak interface, else 1000 (Czech).
int gamelanguagebase();
// [Voice] chosen: a voice chosen in the voice dialog since the game's
// language was set.
void readvoicechosen();
void writevoicechosen(bool chosen);

// [braille] display: 1 (the default) uses the braille display, 0 leaves it
// to BRLTTY's own screen reading.
void readbrailledisplay();
void writebrailledisplay();

// What the application does beside a screen reader ([screenreader] mode).
// There is no third mode, "through the screen reader": Orca 43 has no way
// for an application to hand it text to speak (no announcement event for Qt
// applications, no remote control), so it cannot be offered.
enum screenreadermode : int {
  // While a screen reader runs, the application's own texts go through the
  // system voice and what the reader says itself is left to it; without one,
  // as ownvoiceforall.
  automaticmode = 0,
  // Everything in the application's own voice, as without a screen reader.
  ownvoiceforall = 1,
};
// A value outside the modes reads as automaticmode.
void readscreenreadermode();
void writescreenreadermode();

// What readsettings found for the two menu marks.
struct settingsmarks {
  bool usesapi5 = false;
  bool braillekeyboard = false;
};

// Reads voiceallowed, zelkrasounds, sndvolume, braillekeys and the engine
// kind mark. Without a settings file, voiceallowed becomes
// enumeratorexists and is written, which creates the file; the other values
// and the marks keep what they were.
void readsettings(bool enumeratorexists, settingsmarks& marks);

void writesettings();

// The voice engine's saved voice (section "Voice"): the voice list's text of
// the chosen voice and the positions of the pitch, speed and volume track
// bars. Each call opens the file, reads or writes its one key and closes it.
std::string readvoiceperson();
int readvoicepitch();
int readvoicespeed();
int readvoicevolume();
void writevoiceperson(const std::string& person);
void writevoicepitch(int position);
void writevoicespeed(int position);
void writevoicevolume(int position);

// voiceallowed as the voice dialog reads it again when it is created.
bool readvoiceallowed();

// The engine kind's menu mark: true for the system voice.
void writeenginekind(bool sapi5mark);
