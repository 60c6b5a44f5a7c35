// Windows-1250 text to and from Qt's strings: every byte, and the letters of
// the game's languages.
#include <gtest/gtest.h>

#include "ui/qtstrings.h"

namespace {

TEST(QtStrings, EveryByteComesBackButTheUndefinedOnes) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, char(b));
    const QString q = toqstring(byte);
    ASSERT_EQ(q.size(), 1) << "byte " << b;
    const bool undefined = cp1250toutf8(byte) == "\xEF\xBF\xBD";
    EXPECT_EQ(fromqstring(q), undefined ? std::string("?") : byte) << "byte " << b;
    EXPECT_EQ(q.toUtf8().toStdString(), cp1250toutf8(byte)) << "byte " << b;
  }
}

TEST(QtStrings, LettersOfTheThreeLanguagesAndOthers) {
  const std::string czech = utf8tocp1250("Přehnal jsi to. Žluťoučký kůň ďábelsky úpěl ó á é ĺ ľ ŕ ô ä");
  EXPECT_EQ(toqstring(czech), QString::fromUtf8("Přehnal jsi to. Žluťoučký kůň ďábelsky úpěl ó á é ĺ ľ ŕ ô ä"));
  EXPECT_EQ(fromqstring(toqstring(czech)), czech);
  // Characters without a byte in the code page, within and past Qt's
  // 16-bit units, become one '?' each.
  EXPECT_EQ(fromqstring(QString::fromUtf8("a€b日c😀d")), std::string("a\x80") + "b?c?d");
  EXPECT_EQ(utf8tocp1250("a€b日c😀d"), std::string("a\x80") + "b?c?d");
}

TEST(QtStrings, MalformedUtf8GivesAQuestionMarkAByte) {
  struct row {
    const char* utf8;
    const char* cp1250;
  };
  for (const row& r : {row{"\xC3", "?"}, row{"a\xC3(b", "a?(b"}, row{"\xC0\xAF", "??"}, row{"\xED\xA0\x80", "???"},
                       row{"\xF4\x90\x80\x80", "????"}, row{"\xFF" "a", "?a"}})
    EXPECT_EQ(utf8tocp1250(r.utf8), r.cp1250) << "input " << ::testing::PrintToString(std::string(r.utf8));
}

}  // namespace
