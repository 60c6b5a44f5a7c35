// The braille table and the key-name files: reading them from any bytes,
// turning chords into text, the loaders on real files, and the files the
// application ships.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/texts.h"
#include "braille/brailletable.h"
#include "support/testsupport.h"

using testsupport::cp;
using strings = std::vector<std::string>;

namespace {

// The valid entries as "name=dots" and "prefix|text=dots", for comparing.
strings prefixesof(const brailletablestate& t) {
  // Only entries below the count are listed, so anything the arrays hold past it does not take
  // part in a comparison.
  strings out;
  for (std::size_t i = 0; i < t.brlprefixcount; ++i)
    out.push_back(t.brlprefixes[i].name + "=" + t.brlprefixes[i].dots);
  return out;
}

strings charsof(const brailletablestate& t) {
  strings out;
  for (std::size_t i = 0; i < t.brlcharcount; ++i)
    out.push_back(t.brlchars[i].prefix + "|" + t.brlchars[i].text + "=" + t.brlchars[i].dots);
  return out;
}

// What a run of chords types, prefix state carried from chord to chord.
std::string typechords(const strings& chords, std::string& prefix) {
  std::string typed;
  // The prefix goes in by reference, so each chord is read under the state the one before it left:
  // with the shipped table "6", "1", "1" types "Aa", the capital sign being used up by the first
  // letter.
  for (const std::string& dots : chords) typed += translatechord(dots, prefix);
  return typed;
}

// Starts with no prefix and drops the state at the end, so calls do not affect one another. Use
// the overload above to start under a prefix or to look at the one left in force.
std::string typechords(const strings& chords) {
  std::string prefix;
  return typechords(chords, prefix);
}

// The message of the exception that f throws, or "no error".
template <class F>
std::string errorof(F f) {
  // Only std::runtime_error and what derives from it becomes text. Any other exception passes
  // through and fails the test under its own name.
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

// A literal's bytes, NUL bytes included.
template <std::size_t N>
std::string bytesof(const char (&literal)[N]) {
  // N counts the terminating NUL, hence N - 1. Giving the length keeps embedded NUL bytes:
  // "6\0=a\n" comes out as five bytes, where the constructor taking a bare pointer would stop
  // after the "6".
  return std::string(literal, N - 1);
}

}  // namespace

// The table and the key names are globals, and translatechord takes no table argument but reads
// the global one. So a test that types chords must parse into brailletable itself, while a test of
// parsing alone can fill a local table.
class brailletables : public ::testing::Test {
 protected:
  void SetUp() override {
    brailletable.reset();
    speechstate.keynames = {};
    brailletable.currentprefix.clear();
  }
  // Cleared after the test too, so that no table or key name is left in the globals for other
  // tests run in the same process.
  void TearDown() override {
    brailletable.reset();
    speechstate.keynames = {};
  }
};

TEST_F(brailletables, chordsfollowtheprefixesinforce) {
  // The entry "never" has the same dots as the sign #num, to show which of the two wins. "b" has
  // no counterpart under [#cap], which gives a chord that finds nothing while the capital sign is
  // in force.
  parsebrailletable(
      "[prefixes]\n#cap=46\n#num=3456\n"
      "[characters]\na=1\nb=12\nnever=3456\n"
      "[#cap]\nA=1\n"
      "[#num]\n1=1\n2=12\n",
      brailletable);
  struct Step {
    std::string dots, text, prefix;  // prefix: the state after the chord
  };
  struct Case {
    const char* name;
    std::string start;
    std::vector<Step> steps;
  };
  // Under #cap the chord "12" finds nothing, so the prefix is not used up and the next "1" still
  // types "A". #num is not used up by typing either: "1" and "12" give "1" and "2", the unknown
  // "14" gives nothing, and only the space chord ends it.
  const Case cases[] = {
      {"the capital sign lasts one letter",
       "",
       {{"46", "", "#cap"}, {"1", "A", ""}, {"1", "a", ""}}},
      {"a capital sign before a chord it has no capital for stays",
       "",
       {{"46", "", "#cap"}, {"12", "", "#cap"}, {"1", "A", ""}}},
      {"another prefix stays until the space chord",
       "",
       {{"3456", "", "#num"},
        {"1", "1", "#num"},
        {"12", "2", "#num"},
        {"14", "", "#num"},
        {" ", " ", ""},
        {"1", "a", ""}}},
      {"a prefix sign replaces the prefix in force", "#num", {{"46", "", "#cap"}, {"1", "A", ""}}},
      {"a character with a prefix sign's pattern is never typed", "", {{"3456", "", "#num"}}},
      {"the empty pattern changes nothing", "#cap", {{"", "", "#cap"}}},
      {"the space chord with no prefix", "", {{" ", " ", ""}}},
      {"patterns compare exactly", "", {{"1 ", "", ""}, {"21", "", ""}, {"46 ", "", ""}}},
      {"an unknown prefix types nothing", "#xyz", {{"1", "", "#xyz"}, {" ", " ", ""}}},
  };
  for (const Case& c : cases) {
    // One string lives through all the steps of a case, and both the text and the state are
    // checked after each chord, so a failure names the first chord that went wrong.
    std::string prefix = c.start;
    for (const Step& s : c.steps) {
      EXPECT_EQ(translatechord(s.dots, prefix), s.text) << c.name << ", chord '" << s.dots << "'";
      EXPECT_EQ(prefix, s.prefix) << c.name << ", chord '" << s.dots << "'";
    }
  }
}

TEST_F(brailletables, spaceandemptypatternsinthetableareneverused) {
  parsebrailletable("[prefixes]\n#e=\n[characters]\nX= \nY=\n[#cap]\nZ=\n", brailletable);
  // The entries must be in the table first. Otherwise the checks below would also pass if the
  // parser had merely dropped these lines, and would say nothing about the lookup.
  ASSERT_EQ(charsof(brailletable), (strings{"|X= ", "|Y=", "#cap|Z="}));
  std::string prefix = "#cap";
  // Two entries have the empty pattern here: #e would change the prefix and Z would be typed under
  // #cap. Neither may happen.
  EXPECT_EQ(translatechord("", prefix), "");
  EXPECT_EQ(prefix, "#cap");
  EXPECT_EQ(translatechord(" ", prefix), " ");
  EXPECT_EQ(prefix, "");
}

TEST_F(brailletables, tablefilesectionsandlines) {
  struct Case {
    const char* name;
    std::string file;
    strings prefixes, chars;
  };
  // A header's name is cut by position, not by looking for the bracket: "[prefixes] " gives
  // "prefixes]", an unknown section, and "[characters" gives "character", while "[#x)" still gives
  // "#x". At a line's end one CR is removed, so "\r\n" is an empty line and is skipped, but
  // "\r\r\n" leaves one CR, a line without "=", and makes an entry with empty parts.
  const Case cases[] = {
      {"sections accumulate in file order",
       "[characters]\na=1\n[#cap]\nA=1\n[characters]\nb=12\n[#cap]\nB=12\n",
       {},
       {"|a=1", "#cap|A=1", "|b=12", "#cap|B=12"}},
      {"lines before the first header are ignored",
       "a=1\n#cap=6\n[characters]\nb=12\n",
       {},
       {"|b=12"}},
      {"a header with a blank after its bracket is another section",
       "[prefixes] \n#cap=46\n[characters]\na=1\n",
       {},
       {"|a=1"}},
      {"the name is the header less its first and last characters",
       "[#cap]]\nA=1\n[characters\nb=12\n[#x)\nc=14\n",
       {},
       {"#cap]|A=1", "#x|c=14"}},
      {"names are case-sensitive", "[Characters]\na=1\n[PREFIXES]\n#cap=6\n", {}, {}},
      {"a bare bracket opens a skipped section", "[characters]\na=1\n[\nb=12\n", {}, {"|a=1"}},
      {"other sections are skipped", "[about]\nx=1\n#y=2\n[characters]\nz=1356\n", {}, {"|z=1356"}},
      {"prefix lines begin with #; others are notes",
       "[prefixes]\n\nthe capital sign\n#cap=6\n #num=3456\n=5\n",
       {"#cap=6"},
       {}},
      {"each prefixes section starts the prefixes afresh",
       "[prefixes]\n#a=1\n#b=2\n[characters]\nx=3\n[prefixes]\n#c=3\n",
       {"#c=3"},
       {"|x=3"}},
      {"nothing is trimmed", "[characters]\n a = 1 \n", {}, {"| a = 1 "}},
      {"the first = divides",
       "[prefixes]\n#eq==1=2\n[characters]\n==2356\nx=y=z\n",
       {"#eq==1=2"},
       {"|==2356", "|x=y=z"}},
      {"a line without = has empty parts", "[prefixes]\n#cap\n[characters]\nabc\n", {"="}, {"|="}},
      {"CRLF ends lines as LF does",
       "[prefixes]\r\n#cap=6\r\n\r\n[characters]\r\na=1\r\n\r\n[#cap]\r\nA=1\r\n",
       {"#cap=6"},
       {"|a=1", "#cap|A=1"}},
      {"a lone CR is part of the line",
       "[characters]\na=1\rb=12\n\r\n\r\r\n",
       {},
       {"|a=1\rb=12", "|="}},
      {"no final newline", "[characters]\na=1", {}, {"|a=1"}},
      {"an empty file", "", {}, {}},
      {"NUL bytes are characters",
       bytesof("[characters]\na\0=1\0\n\0\n"),
       {},
       {bytesof("|a\0=1\0"), "|="}},
  };
  for (const Case& c : cases) {
    // A fresh table for each case: a file without a [prefixes] section does not show whether older
    // prefixes were cleared, so leftovers could otherwise pass for parsed entries.
    brailletablestate t;
    parsebrailletable(c.file, t);
    EXPECT_EQ(prefixesof(t), c.prefixes) << c.name;
    EXPECT_EQ(charsof(t), c.chars) << c.name;
  }
}

TEST_F(brailletables, anemptytabletypesonlythespacechord) {
  parsebrailletable("", brailletable);
  EXPECT_EQ(brailletable.brlprefixcount, 0);
  EXPECT_EQ(brailletable.brlcharcount, 0);
  std::string prefix;
  // "6" is the capital sign in the shipped Czech table, but signs come from the table alone, so
  // here it is a chord like the others.
  for (const char* dots : {"1", "6", "123456", ""}) EXPECT_EQ(translatechord(dots, prefix), "");
  EXPECT_EQ(translatechord(" ", prefix), " ");
}

TEST_F(brailletables, tablecapacitiesandlonglines) {
  // 1,000 prefix lines and 10,000 entries: the first 10 and 255 are kept,
  // and later sections are still read.
  std::string file = "[prefixes]\n";
  for (int i = 1; i <= 1000; ++i) file += "#p" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  file += "[characters]\n";
  for (int i = 1; i <= 10000; ++i)
    file += "c" + std::to_string(i) + "=x" + std::to_string(i) + "\n";
  // This section comes after both tables have overflowed. It starts the prefixes afresh, so
  // finding #cap alone shows that reading went on to the end of the file.
  file += "[prefixes]\n#cap=6\n";
  parsebrailletable(file, brailletable);
  EXPECT_EQ(prefixesof(brailletable), strings{"#cap=6"});
  ASSERT_EQ(brailletable.brlcharcount, 255);
  // The last slot, index 254, holds the 255th entry. The one after it, c256, is the first to be
  // dropped, so its pattern types nothing below.
  EXPECT_EQ(brailletable.brlchars[254].text, "c255");
  std::string prefix;
  EXPECT_EQ(translatechord("x255", prefix), "c255");
  EXPECT_EQ(translatechord("x256", prefix), "");

  // The same prefixes again without a closing section, so that the ten that were kept can be seen.
  file = "[prefixes]\n";
  for (int i = 1; i <= 1000; ++i) file += "#p" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  parsebrailletable(file, brailletable);
  ASSERT_EQ(brailletable.brlprefixcount, 10);
  EXPECT_EQ(brailletable.brlprefixes[9].name, "#p10");
  EXPECT_EQ(brailletable.brlcharcount, 0);  // every reading starts without characters

  std::string longtext(100000, 'x'), longdots(100000, '1');
  // The long header without "#" opens a section that is skipped, along with the line under it. The
  // one with "#" is a prefix section and takes A=1, which makes two entries in all.
  parsebrailletable("[characters]\n" + longtext + "=" + longdots + "\n[" + longtext + "]\n" +
                        longtext + "\n[#" + longtext + "]\nA=1",
                    brailletable);
  ASSERT_EQ(brailletable.brlcharcount, 2);
  EXPECT_EQ(brailletable.brlchars[0].text, longtext);
  EXPECT_EQ(brailletable.brlchars[1].prefix, "#" + longtext);
  // The prefix is still empty from the chords above, as it must be for an entry of [characters] to
  // be found.
  EXPECT_EQ(translatechord(longdots, prefix), longtext);
}

TEST_F(brailletables, keynamefilelines) {
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::pair<int, std::string>> slots;  // the first slots, in order
    std::string error;                               // "" when it loads
  };
  // The code must be a whole decimal number in the range of a 32-bit int, and only then is it cut
  // to a byte: 300 - 256 = 44, -1 gives 255, and 2147483648 is refused, not wrapped. A line
  // without "=" counts as having an empty code, which is why its message quotes nothing.
  const Case cases[] = {
      {"code=name in file order",
       "65=a\n32=" + cp("mezera") + "\n",
       {{65, "a"}, {32, cp("mezera")}},
       ""},
      {"the low 8 bits of the code",
       "300=x\n-1=y\n256=z\n2147483647=m\n-2147483648=n\n",
       {{44, "x"}, {255, "y"}, {0, "z"}, {255, "m"}, {0, "n"}},
       ""},
      {"an empty name", "65=\n", {{65, ""}}, ""},
      {"the name is all after the first =", "61=rovná se = \n", {{61, "rovná se = "}}, ""},
      {"a sign and leading zeros", "+65=a\n0066=b\n-0=c\n", {{65, "a"}, {66, "b"}, {0, "c"}}, ""},
      {"empty lines are skipped, CRLF or LF",
       "\n\r\n65=a\r\n\n66=b\r\n\r\n",
       {{65, "a"}, {66, "b"}},
       ""},
      {"no final newline", "65=a\n66=b", {{65, "a"}, {66, "b"}}, ""},
      {"a lone CR belongs to the name", "65=a\r66=b\n", {{65, "a\r66=b"}}, ""},
      {"NUL bytes in a name", bytesof("65=a\0b\n"), {{65, bytesof("a\0b")}}, ""},
      {"not a number", "65=a\nx=b\n66=c\n", {{65, "a"}}, "'x' is not a valid integer value"},
      {"no = at all", "65=a\n66\n", {{65, "a"}}, "'' is not a valid integer value"},
      {"an empty code", "=a\n", {}, "'' is not a valid integer value"},
      {"blanks are not trimmed", " 65=a\n", {}, "' 65' is not a valid integer value"},
      {"a blank after the code", "65 =a\n", {}, "'65 ' is not a valid integer value"},
      {"no hexadecimal with 0x", "0x41=a\n", {}, "'0x41' is not a valid integer value"},
      {"no hexadecimal with $", "$41=a\n", {}, "'$41' is not a valid integer value"},
      {"a sign alone", "-=a\n", {}, "'-' is not a valid integer value"},
      {"above the int range", "2147483648=a\n", {}, "'2147483648' is not a valid integer value"},
      {"below the int range", "-2147483649=a\n", {}, "'-2147483649' is not a valid integer value"},
      {"a fraction", "65.0=a\n", {}, "'65.0' is not a valid integer value"},
      {"a NUL byte in the code is shown as ?",
       bytesof("6\0=a\n"),
       {},
       "'6?' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    std::array<echokeytype, 256> table{};
    // Every slot is marked beforehand with a code that no case uses, so a slot the parser did not
    // write can be told from one it did.
    for (auto& slot : table) slot = {7, "old"};
    std::string error = errorof([&] { parsekeynames(c.file, table); });
    EXPECT_EQ(error, c.error.empty() ? "no error" : c.error) << c.name;
    for (std::size_t i = 0; i < c.slots.size(); ++i) {
      EXPECT_EQ(table[i].code, c.slots[i].first) << c.name << ", slot " << i;
      EXPECT_EQ(table[i].name, c.slots[i].second) << c.name << ", slot " << i;
    }
    // The table is not cleared: the slots after those read keep what they held.
    EXPECT_EQ(table[c.slots.size()].code, 7) << c.name;
    // In a case that fails, this is the slot the refused line would have filled. For "65=a",
    // "x=b", "66=c" slot 0 holds "a" and slot 1 is still "old": the names read before the error
    // stay, and nothing after it is read.
    EXPECT_EQ(table[c.slots.size()].name, "old") << c.name;
  }
}

TEST_F(brailletables, keynamecapacityandlonglines) {
  std::string file;
  for (int i = 0; i < 10000; ++i) file += std::to_string(i) + "=n" + std::to_string(i) + "\n";
  file += "not a number\n";  // past the 256th name nothing more is read
  std::array<echokeytype, 256> table{};
  EXPECT_EQ(parsekeynames(file, table), 256u);
  EXPECT_EQ(table[255].code, 255);
  EXPECT_EQ(table[255].name, "n255");

  std::string longname(100000, 'n');
  // The value counts and not the number of digits: 100,000 zeros before 65 still give 65. As many
  // nines are out of range, and the message quotes them in full.
  EXPECT_EQ(parsekeynames(std::string(100000, '0') + "65=" + longname + "\n66=b", table), 2u);
  EXPECT_EQ(table[0].code, 65);
  EXPECT_EQ(table[0].name, longname);
  EXPECT_EQ(errorof([&] { parsekeynames(std::string(100000, '9') + "=a", table); }),
            "'" + std::string(100000, '9') + "' is not a valid integer value");
}

TEST_F(brailletables, loadersreadthenamedfiles) {
  using testsupport::writefile;
  // A table over 64 KiB with CRLF line ends, read in several pieces.
  std::string file = "notes\r\n[prefixes]\r\n#cap=6\r\n[characters]\r\n";
  // Each line is 304 bytes, so the file is about 91 KB. The 255 entries kept end near byte 77,500,
  // past 64 KiB, so the comparison also covers entries from beyond the first piece.
  for (int i = 0; i < 300; ++i) file += std::string(300, char('a' + i % 26)) + "=1\r\n";
  brailletable.brailletablefile = "czech.zbt";
  writefile(brailletable.brailletablefile, file);
  loadbrailletable();
  brailletablestate parsed;
  // The same bytes parsed from memory serve as the expected result: a byte lost or doubled where
  // two pieces meet would make the two tables differ.
  parsebrailletable(file, parsed);
  EXPECT_EQ(prefixesof(brailletable), prefixesof(parsed));
  EXPECT_EQ(charsof(brailletable), charsof(parsed));
  EXPECT_EQ(brailletable.brlcharcount, 255);

  brailletable.keynamefile = "czech.zky";
  writefile(brailletable.keynamefile, "65=a\r\n66=b\r\n");
  loadkeynames();
  // Slot 1 is the second line of the file. Its CR must not have become part of the name.
  EXPECT_EQ(speechstate.keynames[1].code, 66);
  EXPECT_EQ(speechstate.keynames[1].name, "b");
}

TEST_F(brailletables, loadersreportfailures) {
  using testsupport::writefile;
  parsebrailletable("[prefixes]\n#cap=6\n[characters]\na=1\n", brailletable);
  brailletable.brailletablefile = "czech.zbt";
  EXPECT_EQ(errorof(loadbrailletable), "File not found");
  EXPECT_EQ(brailletable.brlcharcount, 0);  // emptied before the file is opened
  // A reading empties the characters at its start, but the prefixes are started afresh by a
  // [prefixes] section. No section was reached here, so #cap is still there.
  EXPECT_EQ(brailletable.brlprefixcount, 1);

  // A directory under the table's name exists but cannot be read as a file, which gives the other
  // error. The reason after the colon comes from the system, so only the beginning of the message
  // is compared.
  std::filesystem::create_directory(brailletable.brailletablefile);
  EXPECT_EQ(errorof(loadbrailletable).rfind("Cannot read czech.zbt: ", 0), 0u);

  speechstate.keynames[0] = {65, "a"};
  brailletable.keynamefile = "english.zky";
  EXPECT_EQ(errorof(loadkeynames), "File not found");
  // Unlike the braille table, the key names are not emptied before the file is opened, so a
  // missing file leaves the old ones in use.
  EXPECT_EQ(speechstate.keynames[0].name, "a");
  brailletable.keynamefile = ".zky";  // a language without a language word
  EXPECT_EQ(errorof(loadkeynames), "File not found");

  brailletable.keynamefile = "slovak.zky";
  // Loading writes straight into the table in use. The third line fails, so slots 0 and 1 already
  // hold the new "b" and "c", while slot 2 is as SetUp left it because "68=d" is not reached.
  writefile(brailletable.keynamefile, "66=b\n67=c\nc=x\n68=d\n");
  EXPECT_EQ(errorof(loadkeynames), "'c' is not a valid integer value");
  EXPECT_EQ(speechstate.keynames[1].name, "c");
  EXPECT_EQ(speechstate.keynames[2].code, 0);
}

// The files the application ships, as the build put them beside it.
class shippeddata : public brailletables {
 protected:
  static std::string shipped(const std::string& name) { return testsupport::bindir() + "/" + name; }
};

namespace {

// Czech six-dot braille: the small letters and their patterns.
const std::vector<std::pair<const char*, const char*>> czechletters = {
    {"a", "1"},     {"b", "12"},   {"c", "14"},    {"d", "145"},   {"e", "15"},    {"f", "124"},
    {"g", "1245"},  {"h", "125"},  {"i", "24"},    {"j", "245"},   {"k", "13"},    {"l", "123"},
    {"m", "134"},   {"n", "1345"}, {"o", "135"},   {"p", "1234"},  {"q", "12345"}, {"r", "1235"},
    {"s", "234"},   {"t", "2345"}, {"u", "136"},   {"v", "1236"},  {"w", "12356"}, {"x", "1346"},
    {"y", "13456"}, {"z", "1356"}, {"á", "16"},    {"č", "146"},   {"ď", "1456"},  {"é", "345"},
    {"ě", "126"},   {"í", "34"},   {"ň", "1246"},  {"ó", "246"},   {"ř", "2456"},  {"š", "156"},
    {"ť", "1256"},  {"ú", "346"},  {"ů", "23456"}, {"ý", "12346"}, {"ž", "2346"}};
// In the same order as czechletters, since the test pairs the two by index. A letter added to one
// must be added at the same place in the other.
const char* const czechcapitals = "ABCDEFGHIJKLMNOPQRSTUVWXYZÁČĎÉĚÍŇÓŘŠŤÚŮÝŽ";

const std::vector<std::pair<const char*, const char*>> czechsigns = {
    {".", "3"},  {",", "2"},  {"?", "26"},  {"!", "235"}, {":", "25"},
    {";", "23"}, {"-", "36"}, {"(", "236"}, {")", "356"}, {"\"", "2356"}};

// True for digits 1 to 6 in strictly rising order: "145" passes, "21" and "11" do not. The order
// matters because chords are compared exactly as text, so dots written in another order would not
// be found.
bool isdotpattern(const std::string& dots) {
  // Without this the loop would have nothing to check and an empty pattern would pass.
  if (dots.empty()) return false;
  for (std::size_t i = 0; i < dots.size(); ++i) {
    if (dots[i] < '1' || dots[i] > '6') return false;
    if (i > 0 && dots[i] <= dots[i - 1]) return false;
  }
  return true;
}

}  // namespace

TEST_F(shippeddata, czechtabletypesczechbraille) {
  brailletable.brailletablefile = shipped("czech.zbt");
  loadbrailletable();
  EXPECT_EQ(prefixesof(brailletable), (strings{"#cap=6", "#num=3456"}));

  // Every pattern is a cell, one meaning per pattern in each section, and no
  // character hides behind a prefix sign.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < brailletable.brlcharcount; ++i) {
    const brlchartype& e = brailletable.brlchars[i];
    if (e.dots == " ") continue;  // records the space chord, which the keyboard handles
    EXPECT_TRUE(isdotpattern(e.dots)) << e.text << "=" << e.dots;
    // The section is part of the key, since "a" and "A" rightly share the pattern "1". A repeat
    // within one section would leave one of its two characters impossible to type.
    EXPECT_TRUE(seen.insert(e.prefix + "|" + e.dots).second) << e.prefix << " " << e.dots;
    // These are the two prefix signs checked above. A chord with a sign's pattern sets the prefix
    // and types nothing, so a character given that pattern could not be reached.
    EXPECT_NE(e.dots, "6");
    EXPECT_NE(e.dots, "3456");
  }

  std::string capitals = cp(czechcapitals);
  // After the conversion each letter is one byte, so the size is the number of letters and
  // substr(i, 1) below takes a whole letter. In the UTF-8 source the accented ones take two bytes.
  ASSERT_EQ(capitals.size(), czechletters.size());
  for (std::size_t i = 0; i < czechletters.size(); ++i) {
    const auto& [letter, dots] = czechletters[i];
    EXPECT_EQ(typechords({dots}), cp(letter)) << letter;
    // The chord comes twice after the capital sign: the first must give the capital and the second
    // the small letter again.
    EXPECT_EQ(typechords({"6", dots, dots}), capitals.substr(i, 1) + cp(letter)) << letter;
  }
  for (const auto& [sign, dots] : czechsigns) EXPECT_EQ(typechords({dots}), sign) << sign;
  // Digits use the patterns of the letters a to j, with 1 at "a" and 0 at "j": digit 1 gives index
  // (1 + 9) % 10 = 0, digit 9 gives 8, and digit 0 gives 9.
  for (int digit = 0; digit < 10; ++digit)
    EXPECT_EQ(typechords({"3456", czechletters[(digit + 9) % 10].second}), std::to_string(digit));

  EXPECT_EQ(typechords({"6", "2346", "123", "136", "1256", "135", "136", "146", "13", "12346", " ",
                        "13", "23456", "1246"}),
            cp("Žluťoučký kůň"));
  // A chord missing from the section of the prefix in force types nothing, so the comma, and the
  // point in the next line, must also be listed under [#num].
  EXPECT_EQ(typechords({"3456", "1", "12", "2", "15"}), "12,5");
  // The space chord ends the number, so the same "1" that typed a digit at the start types "a" at
  // the end.
  EXPECT_EQ(typechords({"3456", "1", "3", "15", " ", "1"}), "1.5 a");
  // The bet in the input dialog: the number sign, then a and b.
  std::string prefix;
  EXPECT_EQ(typechords({"3456", "1", "12"}, prefix), "12");
  // No space chord was given, so the number sign is still in force after the last digit.
  EXPECT_EQ(prefix, "#num");
}

TEST_F(shippeddata, keynamefilesnameeverycharacter) {
  brailletable.brailletablefile = shipped("czech.zbt");
  loadbrailletable();
  // Enter, Tab, Escape and Backspace; every printable Windows-1250 character,
  // which covers what the Czech, Slovak and US layouts type (with AltGr and
  // the dead keys); and what the braille table types.
  std::set<unsigned char> needed = {8, 9, 13, 27};
  for (int c = 32; c < 127; ++c) needed.insert(static_cast<unsigned char>(c));
  // The five codes left out have no character assigned in Windows-1250.
  for (int c = 128; c < 256; ++c)
    if (c != 0x81 && c != 0x83 && c != 0x88 && c != 0x90 && c != 0x98)
      needed.insert(static_cast<unsigned char>(c));
  // at(0) throws on an empty text, so an entry without a character fails the test. The cast keeps
  // codes above 127 from turning negative where char is signed.
  for (std::size_t i = 0; i < brailletable.brlcharcount; ++i)
    needed.insert(static_cast<unsigned char>(brailletable.brlchars[i].text.at(0)));

  struct Case {
    int langbase;
    const char *space, *comma, *dot, *exclamation, *capitalzh;
  };
  // A few names in each language, since a complete file in the wrong language would pass the other
  // checks.
  const Case cases[] = {
      {1000, "mezera", "čárka", "tečka", "vykřičník", "velké ž"},
      {2000, "space", "comma", "dot", "exclamation mark", "capital ž"},
      {3000, "medzera", "čiarka", "bodka", "výkričník", "veľké ž"},
  };
  for (const Case& c : cases) {
    // The file that start-up opens for this interface language.
    std::string name = TResourceLocalizer::loadtext(c.langbase, txt::keynamelanguage) + ".zky";
    SCOPED_TRACE(name);
    std::string bytes = testsupport::readfile(shipped(name));
    // Ends the whole test, so the languages after this one are not checked.
    ASSERT_FALSE(bytes.empty());
    std::array<echokeytype, 256> table{};
    std::size_t count = parsekeynames(bytes, table);
    std::map<unsigned char, std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      // emplace does not replace an existing name, so a code listed twice is reported here and the
      // checks below see its first name.
      EXPECT_TRUE(names.emplace(table[i].code, table[i].name).second)
          << "code " << int(table[i].code) << " twice";
      // The system voice reads a key name as SSML.
      EXPECT_EQ(table[i].name.find_first_of("<>&"), std::string::npos) << table[i].name;
    }
    // Indexing a map adds an empty name for a code it lacks, so a missing line and a line with
    // nothing after "=" fail alike.
    for (unsigned char code : needed)
      EXPECT_FALSE(names[code].empty()) << "no name for code " << int(code);
    EXPECT_EQ(names[' '], cp(c.space));
    EXPECT_EQ(names[','], cp(c.comma));
    EXPECT_EQ(names['.'], cp(c.dot));
    EXPECT_EQ(names['!'], cp(c.exclamation));
    // 0x8E is the capital Ž in Windows-1250, given as a number because the map is keyed by single
    // bytes and the letter takes two in UTF-8.
    EXPECT_EQ(names[0x8E], cp(c.capitalzh));
  }
}
