// The application's own texts in Czech (base 1000), English (2000) and
// Slovak (3000): text base + index, index 0..78.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The texts by name: text base + txt::<name>.
namespace txt {
enum : int {
  languagename = 0,
  programname = 1,
  programmenu = 2,
  startitem = 3,
  settingsmenu = 4,
  environmentitem = 5,
  restartnotice = 6,
  okcaption = 7,
  cancelcaption = 8,
  languagegroup = 9,
  environmentcaption = 10,
  voicecaption = 11,
  voiceslabel = 12,
  pitchlabel = 13,
  speedlabel = 14,
  volumelabel = 15,
  choosevoice = 16,
  closecaption = 17,
  voicenotallowed = 18,
  voiceselected = 19,
  soundsitem = 20,
  soundscaption = 21,
  usevoice = 22,
  enterdata = 23,
  keynamelanguage = 24,
  ready = 25,
  screen = 26,
  usesystemvoice = 27,
  soundvolume = 28,
  emptyline = 29,
  endofscreen = 30,
  line = 31,
  column = 32,
  exititem = 33,
  helpmenu = 34,
  aboutitem = 35,
  aboutcaption = 36,
  version = 37,
  voiceitem = 38,
  zelkrasounds = 39,
  novoices = 40,
  screenfull = 41,
  cannotfindfile = 42,
  voicemissing = 43,
  retype = 44,
  exitprogram = 45,
  braillekeyboard = 46,
  screenreadermenu = 47,
  screenreaderautomatic = 48,
  screenreaderownvoice = 49,
  inputline = 50,
  screenreview = 51,
  gamelanguagegroup = 52,
  czechgameitem = 53,
  interfacegameitem = 54,
  howtoplayitem = 55,
  howtoplaycaption = 56,
  // A BASIC program's errors, in the order of basicerrorkind from syntax on,
  // and the pattern that names the line: %1 the error, %2 the line.
  errorsyntax = 57,
  errortypemismatch = 58,
  erroroutofdata = 59,
  errorreturnwithoutgosub = 60,
  errornextwithoutfor = 61,
  errordivisionbyzero = 62,
  errorillegalfunctioncall = 63,
  errorsubscriptoutofrange = 64,
  errorundefinedline = 65,
  erroroverflow = 66,
  erroroutofmemory = 67,
  errorstringtoolong = 68,
  errorbreak = 69,
  errorforwithoutnext = 70,
  errorwhilewithoutwend = 71,
  errorwendwithoutwhile = 72,
  errorduplicatedefinition = 73,
  errorinline = 74,
  openprogramitem = 75,
  openprogramcaption = 76,
  basicprograms = 77,
  cannotreadprogram = 78,
};
}  // namespace txt

class TResourceLocalizer {
 public:
  TResourceLocalizer() = delete;
  // Text base + index in Windows-1250, or "" when there is none.
  static std::string loadtext(int base, int index);
  // Each language's own name with its base, from 1000 up to the first base
  // without texts.
  static void listlanguages(std::vector<std::pair<std::string, int>>& list);
};

// The ISO 639-1 code of a language base: "cs", "en", "sk"; "" for a base
// without texts.
std::string languagecode(int base);

// loadtext(langbase, index): text index in the interface language, such as
// loadtext(txt::retype).
std::string loadtext(int index);
