// The application's own texts in Czech (base 1000), English (2000) and
// Slovak (3000): text base + index, index 0..46.
#pragma once
#include <string>
#include <utility>
#include <vector>

class TResourceLocalizer {
 public:
  TResourceLocalizer() = delete;
  // Text base + index in Windows-1250, or "" when there is none.
  static std::string loadtext(int base, int index);
  // Each language's own name with its base, from 1000 up to the first base
  // without texts.
  static void listlanguages(std::vector<std::pair<std::string, int>>& list);
};

// loadtext(langbase, index): text n in the interface language.
std::string loadtext(int index);

// The main window's caption (Windows-1250), set at start-up; the voice
// dialog speaks it when it is closed without choosing.
extern std::string mainwindowcaption;
