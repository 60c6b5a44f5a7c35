// The settings file beside the executable and the settings flags in memory.
#pragma once
#include <string>

// Interface language: 1000 Czech, 2000 English, 3000 Slovak.
extern int langbase;
extern bool voiceallowed;   // speech through the voice engine is allowed
extern bool zelkrasounds;   // the device's tones, clicks and beep
extern int sndvolume;       // attenuation in hundredths of a decibel, -10000..0
extern bool braillekeys;    // the chord keyboard is on
extern bool sapi5;          // engine kind: true = the system voice
extern bool brailledisplayon;  // a refreshable braille display is used when there is one

// The executable's path with ".ini" in place of its extension. Set by the
// entry from the executable's path; tests point it at a temporary folder.
extern std::string settingsfile;
std::string settingsfilefor(const std::string& executablepath);

void readlanguage();
void writelanguage();

// [braille] display: 1 (the default) uses the braille display, 0 leaves it
// to BRLTTY's own screen reading.
void readbrailledisplay();
void writebrailledisplay();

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
