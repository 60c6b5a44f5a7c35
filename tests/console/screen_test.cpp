// The screen, its cursor and PRINT.
#include <gtest/gtest.h>

#include "console/screen.h"
#include "sound/sound.h"
#include "support/testsupport.h"

namespace {

// Clears the screen and puts the cursor at the top left. The separator mode is left as it was, so
// a test that calls writescreen sets it first.
void blankscreen() {
  clearscreen();
  screencursor.setcolumn(0);
  screencursor.setrow(0);
}

// Used to spell out the padding: a line that has been written to is always 80 characters wide.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

}  // namespace

TEST(Screen, WriteWrapsSeparatesAndScrolls) {
  struct Case {
    const char* name;
    int column, row;
    std::string text;
    int mode;
    int wantcolumn, wantrow;
  };
  // Mode 0 ends with a new line, 1 leaves the cursor after the text, and 2 moves it towards a
  // column divisible by 8: such a column stays, one just past it advances by one, 2 goes to 8, and
  // 73 has no stop left and starts a new line. The 200 characters fill rows 5 and 6 and half of 7,
  // after which mode 0 moves to row 8.
  const Case cases[] = {
      {"200 characters wrap over three lines", 0, 5, std::string(200, 'x'), 0, 0, 8},
      {"three letters at column 78 wrap", 78, 3, "abc", 1, 1, 4},
      {"text ending at the right edge leaves column 80", 70, 2, std::string(10, 'y'), 1, 80, 2},
      {"empty text in mode 0 moves to the next line", 5, 9, "", 0, 0, 10},
      {"mode 2 from 0 stays", 0, 1, "", 2, 0, 1},
      {"mode 2 from 1 advances one", 1, 1, "", 2, 2, 1},
      {"mode 2 from 2 goes to 8", 2, 1, "", 2, 8, 1},
      {"mode 2 from 9 advances one", 9, 1, "", 2, 10, 1},
      {"mode 2 from 16 stays", 16, 1, "", 2, 16, 1},
      {"mode 2 from 72 stays", 72, 1, "", 2, 72, 1},
      {"mode 2 from 73 is a new line", 73, 1, "", 2, 0, 2},
      {"other modes behave like 1", 3, 1, "ab", 7, 5, 1},
  };
  for (const auto& c : cases) {
    blankscreen();
    screencursor.setcolumn(std::uint8_t(c.column));
    screencursor.setrow(std::uint8_t(c.row));
    // writescreen takes the mode from this variable and not as an argument, so it must be set
    // before the call.
    separatormode = std::uint8_t(c.mode);
    writescreen(c.text);
    EXPECT_EQ(screencursor.getcolumn(), c.wantcolumn) << c.name;
    EXPECT_EQ(screencursor.getrow(), c.wantrow) << c.name;
  }
}

TEST(Screen, WrappedTextLandsInItsColumns) {
  blankscreen();
  screencursor.setrow(5);
  separatormode = 0;
  writescreen(std::string(80, 'a') + std::string(80, 'b') + std::string(40, 'c'));
  EXPECT_EQ(screenlines[5], std::string(80, 'a'));
  EXPECT_EQ(screenlines[6], std::string(80, 'b'));
  EXPECT_EQ(screenlines[7], std::string(40, 'c') + blanks(40));
  // A line gets its 80 characters only when something is written to it; until then it is an empty
  // string, not blanks.
  EXPECT_EQ(screenlines[8], "") << "lines not written stay empty";

  blankscreen();
  screencursor.setcolumn(78);
  screencursor.setrow(3);
  separatormode = 1;
  writescreen("xyz");
  // Writing at column 78 fills the skipped columns with blanks, and the third letter opens the
  // next line.
  EXPECT_EQ(screenlines[3], blanks(78) + "xy");
  EXPECT_EQ(screenlines[4], "z" + blanks(79));
}

TEST(Screen, WriteOverwritesWithoutInserting) {
  blankscreen();
  separatormode = 1;
  writescreen("hello world");
  // Column 6 is the "w" of "world". Only that character changes, and the text behind it does not
  // move.
  screencursor.setcolumn(6);
  writescreen("W");
  EXPECT_EQ(screenlines[0], "hello World" + blanks(69));
}

TEST(Screen, TextAtTheRightEdgeContinuesOnTheNextLine) {
  blankscreen();
  separatormode = 1;
  writescreen(std::string(80, 'a'));
  // After 80 characters the cursor waits at column 80 on the same row. The line break happens only
  // when a further character needs room, so an empty text must not cause it.
  writescreen("");
  EXPECT_EQ(screencursor.getcolumn(), 80) << "an empty write stays at the edge";
  writescreen("b");
  EXPECT_EQ(screenlines[1], "b" + blanks(79));
  EXPECT_EQ(screencursor.getcolumn(), 1);
  EXPECT_EQ(screencursor.getrow(), 1);
}

TEST(Screen, ScrollingDropsTheTopLine) {
  blankscreen();
  separatormode = 0;
  // Each write ends its line, so the 24th, made on row 23, scrolls once: "line0" is lost, "line23"
  // moves up to row 22, and row 23 is empty.
  for (int i = 0; i < 24; ++i) writescreen("line" + std::to_string(i));
  EXPECT_EQ(screencursor.getrow(), 23);
  EXPECT_EQ(screenlines[0].substr(0, 5), "line1");
  EXPECT_EQ(screenlines[22].substr(0, 6), "line23");
  EXPECT_EQ(screenlines[23], "");

  // A long text at the bottom scrolls once per line it fills.
  separatormode = 1;
  screencursor.setcolumn(0);
  // 170 characters are 80, 80 and 10. Starting on the last row, the text scrolls twice, which
  // leaves the full lines on rows 21 and 22 and the cursor at column 10.
  writescreen(std::string(170, 'z'));
  EXPECT_EQ(screencursor.getrow(), 23);
  EXPECT_EQ(screencursor.getcolumn(), 10);
  EXPECT_EQ(screenlines[21], std::string(80, 'z'));
  EXPECT_EQ(screenlines[23].substr(0, 11), std::string(10, 'z') + " ");
  // Scrolling must drop a line for each one it adds.
  EXPECT_EQ(screenlines.size(), 24u);
}

TEST(Screen, ResetKeepsRowAndScreen) {
  blankscreen();
  separatormode = 1;
  writescreen("abc");
  screencursor.setrow(7);
  // The values set here differ from those expected after the reset, so a field the reset forgets
  // is noticed.
  inputbuffer = "12";
  lastsoundset = 5;
  lastsoundduration = 300;
  resetconsole();
  EXPECT_EQ(screencursor.getcolumn(), 0);
  EXPECT_EQ(screencursor.getrow(), 7);
  EXPECT_EQ(inputbuffer, "");
  EXPECT_EQ(lastsoundset, 1);
  EXPECT_EQ(lastsoundduration, 1);
  EXPECT_EQ(screenlines[0].substr(0, 3), "abc");
}

TEST(Print, LeadingMarksArePausedOnNotSpoken) {
  struct Case {
    std::string text;
    std::size_t pauses;
    std::string spoken;
  };
  // Blanks and control characters before a mark are dropped with it, but only if a mark follows: "
  // hello" keeps its blanks. Counting stops at the first other character after a mark, so ". ,a"
  // gives one pause and the comma stays in the spoken text. An "!" is not counted as a mark.
  const Case cases[] = {
      {"  ?!", 1, "!"},
      {"...", 3, ""},
      {". ,a", 1, " ,a"},
      {"\t\x01;?x", 2, "x"},
      {"  hello", 0, "  hello"},
      {"a.", 0, "a."},
      {"!.", 0, "!."},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // Shows that the output is overwritten even when nothing remains to be spoken, as for "...".
    std::string spoken = "stale";
    EXPECT_EQ(leadingmarks(c.text, spoken), c.pauses) << c.text;
    EXPECT_EQ(spoken, c.spoken) << c.text;
  }
}

TEST(Print, TextIsWrittenAsPassed) {
  blankscreen();
  // The mark that is left out of the speech must still appear on the screen, along with its
  // blanks.
  printtext(" . ,a", 0);
  EXPECT_EQ(screenlines[0], " . ,a" + blanks(75));
  EXPECT_EQ(screencursor.getrow(), 1);
}

TEST(Print, NumbersInTheGeneralFormat) {
  struct Case {
    double x;
    char sep;
    const char* want;
  };
  // Values are rounded to 15 significant digits before the notation is chosen: 999999999999999.9
  // rounds up to a 16-digit number and so appears as 1E15, while 0.1 + 0.2 loses its rounding
  // error. Small numbers change to the exponent form between 0.0001 and 0.00001.
  const Case cases[] = {
      {0, ',', "0"},
      {100, ',', "100"},
      {-3.5, ',', "-3,5"},
      {12.5, '.', "12.5"},
      {0.0001, ',', "0,0001"},
      {0.00001, ',', "1E-5"},
      {1e20, ',', "1E20"},
      {1.5e20, ',', "1,5E20"},
      {-2.25e-7, '.', "-2.25E-7"},
      {123456789012345.0, ',', "123456789012345"},
      {1234567890123456.0, ',', "1,23456789012346E15"},
      {1.0 / 3.0, ',', "0,333333333333333"},
      {2.0 / 3.0, '.', "0.666666666666667"},
      {0.1 + 0.2, '.', "0.3"},
      {99999999999999.5, '.', "99999999999999.5"},
      {999999999999999.9, '.', "1E15"},
      {21, ',', "21"},
  };
  for (const auto& c : cases) {
    decimalseparator = c.sep;
    EXPECT_EQ(formatnumber(c.x), c.want) << c.x;
  }
  // The separator is global, so it is put back for the tests that follow.
  decimalseparator = 0;
}

TEST(Print, NumberIsWrittenWithoutLeadingBlank) {
  blankscreen();
  decimalseparator = ',';
  // Mode 1 adds nothing after the number, so the next one follows directly: "-3,5" and "100" stand
  // as "-3,5100". The blank in the expected text is the line's padding.
  printnumber(1, -3.5);
  printnumber(1, 100);
  decimalseparator = 0;
  EXPECT_EQ(screenlines[0].substr(0, 8), "-3,5100 ");
}
