// The braille table (which text each six-dot chord types, and the prefix signs
// such as the capital sign that change what the chords after them type) and
// the reading of the key-name file.
//
// Both files are untrusted text in Windows-1250: lines end at LF (a CR just
// before the LF belongs to the line end; a lone CR is part of the line), the
// last line needs no LF, nothing is trimmed and every comparison is exact. A
// line's parts are what stands before and after its first "="; a line without
// "=" has two empty parts.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "speech/speechfront.h"  // echokeytype

// A prefix sign: its name (beginning with "#") and its dot pattern.
struct brlpreftype {
  std::string name;
  std::string dots;
};

// A character entry: the prefix after which it applies ("" for none), what it
// types and its dot pattern.
struct brlchartype {
  std::string prefix;
  std::string text;
  std::string dots;
};

inline constexpr std::size_t brlprefixcapacity = 10;
inline constexpr std::size_t brlcharcapacity = 255;

// The braille module's state: the table read, the files it comes from and
// the prefix in force. Entries keep the file order: entry n of
// the file is at index n - 1, and only the first count entries are valid.
// Lines beyond the capacities are read and not stored.
struct brailletablestate {
  std::array<brlpreftype, brlprefixcapacity> brlprefixes;
  std::uint8_t brlprefixcount = 0;
  std::array<brlchartype, brlcharcapacity> brlchars;
  std::uint8_t brlcharcount = 0;

  std::string brailletablefile;  // czech.zbt
  std::string keynamefile;       // czech.zky, english.zky or slovak.zky
  std::string currentprefix;     // the braille prefix in force

  void reset() { *this = brailletablestate{}; }
};
extern brailletablestate brailletable;

// Fills tables from the bytes of a braille table file. brlcharcount starts at
// 0; brlprefixcount is set to 0 by each "[prefixes]" header. Never fails.
void parsebrailletable(std::string_view bytes, brailletablestate& tables);

// Stores the key names of a key-name file in table from slot 0 upwards and
// returns how many it stored; slots past those keep what they held. Stops
// after slot 255: later lines are neither stored nor checked. A line whose
// code is not an integer throws std::runtime_error("'<code>' is not a valid
// integer value", a NUL byte of the code shown as "?"); the slots stored
// before it keep their new values.
std::size_t parsekeynames(std::string_view bytes, std::array<echokeytype, 256>& table);

// The conversion of a key code: an optional "+" or "-" and one or more
// decimal digits, nothing else: no blanks, no "$" or "0x" hexadecimal. A
// value outside the range of int is not an integer either.
bool keycodevalue(std::string_view text, int& value);

// The text that the chord dots types under the prefix in force, which it
// updates: the space chord types " " and ends the prefix; a prefix sign's
// pattern types "" and puts that prefix in force; otherwise the first entry
// with this pattern under this prefix types its text, and "#cap" lasts for
// that one character. The empty pattern types "" and changes nothing.
std::string translatechord(const std::string& dots, std::string& prefix);

// translatechord under the prefix in force.
std::string typechord(const std::string& dots);
// The prefix in force ends: a character typed without a chord, the input
// dialog taking the focus or closing, start-up.
void endprefix();

// Read the braille table file and the key-name file of the interface
// language into brailletable and the speech module's keynames.
void loadbrailletable();
void loadkeynames();
// Start-up: the same from these files, which are remembered as the ones read.
void loadbrailletablefrom(const std::string& file);
void loadkeynamesfrom(const std::string& file);
