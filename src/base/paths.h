// Where the application's files live, decided once at start-up from the
// folders around the executable, never from the data files themselves (a
// missing data file is reported, it does not move the others).
//
// Portable layout (as in the build folder): no <prefix>/share/zelkra folder
// beside the executable's folder, and a settings file beside the executable
// or at least a folder that may be written. Then the settings file is the
// executable's path with ".ini" and the data files and ram.dat are opened by
// bare name in the current folder; a copy without sounds.dat says so with
// the bare name and ends.
//
// Installed layout (everything else, such as /usr/games/zelkra): the data
// files come from the installed data folder, <prefix>/share/zelkra found
// beside the executable's bin folder (so a moved prefix still works) or else
// the folder compiled in; the settings file is
// $XDG_CONFIG_HOME/zelkra/zelkra.ini (~/.config by default) and ram.dat lies
// in $XDG_DATA_HOME/zelkra (~/.local/share by default), both folders created
// at start-up.
#pragma once
#include <string>

struct pathsstatetype {
  // Folder of sounds.dat, the braille table and the key-name files; empty
  // for the current folder.
  std::string datafolder;
  // Folder of ram.dat; empty for the current folder.
  std::string userdatafolder;
  void reset() { *this = pathsstatetype{}; }
};
extern pathsstatetype pathsstate;

// What the decision looks at: the executable and the environment.
struct pathsinput {
  std::string executablepath;       // absolute, symbolic links resolved
  std::string home;                 // $HOME, or the password database's
  std::string xdgconfighome;        // as set, possibly empty
  std::string xdgdatahome;          // as set, possibly empty
  std::string installeddatafolder;  // compiled in: <install prefix>/share/zelkra
};
pathsinput systempathsinput();

struct pathslayout {
  bool installed = false;
  std::string datafolder;      // empty in the portable layout
  std::string settingsfile;
  std::string userdatafolder;  // empty in the portable layout
  std::string configfolder;    // the folder of the settings file, installed layout only
};
// Looks at the folders around the executable and decides; changes nothing.
pathslayout decidepaths(const pathsinput& input);

// Applies a decision to the settings file and the data paths and, for the
// installed layout, creates the user's folders (a failure shows later, as
// the settings file's or ram.dat's write error).
void usepaths(const pathslayout& layout);

// A data file's path: its bare name in the portable layout.
std::string datafile(const std::string& name);
// ram.dat's path: its bare name in the portable layout.
std::string ramdatfile();
