// The localized text table.
#include <gtest/gtest.h>

#include "base/texts.h"
#include "support/testsupport.h"

using testsupport::cp;

// Checks the text table: loadtext finds a text by the sum of base and index and returns it in
// Windows-1250, and listlanguages pairs language names with their bases. Expected texts are
// written here in UTF-8 and pass through cp before they are compared.
TEST(Texts, TextsByBaseAndIndex) {
  struct Case {
    int base, index;
    const char* utf8;
  };
  // Index 79 is one past the last text, and the last row's sum does not fit in an int; both must
  // give an empty string.
  const Case cases[] = {
      {1000, 0, "Čeština"},
      {1000, 1, "Překladač Zelkra Basicu"},
      {1000, 43, "Nelze nalézt hlas uvedený v ini souboru:"},
      {1000, 46, "&Braillská klávesnice"},
      {2000, 4, "&Settings"},
      {2000, 23, "Enter data"},
      {2000, 34, "Hel&p"},
      {3000, 32, "stĺpec"},
      {3000, 18, "Používanie hlasu nie je povolené. Povoliť ho môžete v menu Nastavenia/Zvuky."},
      {3000, 46, "&Braillská klávesnica"},
      {4000, 1, ""},
      {1000, 47, "Čtečka &obrazovky"},
      {2000, 49, "&Own voice for everything"},
      {3000, 51, "Prezeranie obrazovky"},
      {1000, 52, "Jazyk &hry"},
      {2000, 53, "&Czech, as the notetaker"},
      {3000, 56, "Ako hrať"},
      {1000, 79, ""},
      {1000, -1, ""},
      {0, 1001, "Překladač Zelkra Basicu"},  // only base + index counts
      {-2147483647, -2, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TResourceLocalizer::loadtext(c.base, c.index), cp(c.utf8)) << c.base << "+" << c.index;
}

TEST(Texts, EveryLanguageHasAllTextsInWindows1250) {
  for (int base : {1000, 2000, 3000})
    for (int i = 0; i <= 78; ++i) {
      std::string t = TResourceLocalizer::loadtext(base, i);
      EXPECT_FALSE(t.empty()) << base + i;
      // A text with a genuine question mark would fail here too.
      EXPECT_EQ(t.find('?'), std::string::npos) << base + i << ": a character without a byte";
    }
  // Windows-1250 bytes: č is E8, ř is F8, š is 9A.
  EXPECT_EQ(TResourceLocalizer::loadtext(1000, 1), "P\xF8" "eklada\xE8 Zelkra Basicu");
}

TEST(Texts, ListLanguagesStopsAtTheFirstMissingBase) {
  // The stale entry must be gone afterwards, or the size would be 4.
  std::vector<std::pair<std::string, int>> list{{"stale", 1}};
  TResourceLocalizer::listlanguages(list);
  // ASSERT, because the lines below index three entries.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], std::make_pair(cp("Čeština"), 1000));
  EXPECT_EQ(list[1], std::make_pair(std::string("English"), 2000));
  EXPECT_EQ(list[2], std::make_pair(cp("Slovenčina"), 3000));
}
