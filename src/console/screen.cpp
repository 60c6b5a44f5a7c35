/*
 * Turns printed text and numbers into lines of the shared screen and into speech. The print
 * functions store the separator mode first, because writescreen reads it from the shared state to
 * decide where the cursor ends up. writescreen wraps, scrolls and then calls the screenchanged
 * hook, so a window already shows the text when speech starts. Numbers pass through formatnumber
 * and then take the same path.
 */
#include "console/screen.h"

#include <QLocale>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "console/seams.h"
#include "sound/sound.h"
#include "ui/qtstrings.h"
#include "modulestate/modulestate.h"
#include "ui/ui.h"
#include "speech/speechfront.h"

consolestatetype consolestate;
std::function<void()> screenchanged;

namespace {

const bool registered = registerreset([] {
  consolestate.reset();
  screenchanged = nullptr;
});

void scroll(std::size_t& r) {
  for (int i = 0; i + 1 < screenrows; ++i) consolestate.screenlines[std::size_t(i)] = std::move(consolestate.screenlines[std::size_t(i) + 1]);
  consolestate.screenlines[screenrows - 1].clear();
  r = screenrows - 1;
}

// Pads the line to 80 first, since replace throws when c lies beyond the end of the string; c may
// be 80 only with an empty part.
void overwrite(std::size_t r, std::size_t c, const std::string& part) {
  std::string& line = consolestate.screenlines[r];
  if (line.size() < screencolumns) line.resize(screencolumns, ' ');
  line.replace(c, part.size(), part);
}

void newline(std::size_t& r, std::size_t& c) {
  ++r;
  c = 0;
  if (r > screenrows - 1) scroll(r);
}

}  // namespace

char numberseparator() {
  if (consolestate.decimalseparator) return consolestate.decimalseparator;
  std::string s = fromqstring(QLocale::system().decimalPoint());
  return s.size() == 1 ? s[0] : '.';
}

void clearscreen() {
  for (auto& line : consolestate.screenlines) line.clear();
  if (screenchanged) screenchanged();
}

// The row and the lines stay, so the next output overwrites the current line from its start.
void resetconsole() {
  consolestate.inputbuffer.clear();
  forgetlastsound();
  consolestate.screencursor.setcolumn(0);
}

void writescreen(const std::string& text) {
  std::size_t c = consolestate.screencursor.getcolumn();
  std::size_t r = consolestate.screencursor.getrow();
  // A row past the end would index outside the lines, and a column above 80 would make the
  // unsigned take below wrap around.
  if (r > screenrows - 1) r = screenrows - 1;
  if (c > screencolumns) c = screencolumns;
  std::size_t pos = 0;
  // Text that exactly reaches column 80 does not wrap here: the cursor stays at 80, and the next
  // non-empty text takes 0 characters and moves to a new line first.
  while (text.size() - pos + c > screencolumns) {
    std::size_t take = screencolumns - c;
    overwrite(r, c, text.substr(pos, take));
    pos += take;
    newline(r, c);
  }
  std::string rest = text.substr(pos);
  overwrite(r, c, rest);
  c += rest.size();
  switch (consolestate.separatormode) {
    case 0:
      newline(r, c);
      break;
    case 2:
      if (c >= 73) {
        newline(r, c);
      } else if (c % 8 >= 2) {
        // From column 10 this goes to 16; column 8 stays where it is, and 9 becomes 10.
        c += 8 - c % 8;
      } else {
        c += c % 8;  // a remainder of 1 advances by one column only
      }
      break;
    default:
      break;
  }
  consolestate.screencursor.setcolumn(std::uint8_t(c));
  consolestate.screencursor.setrow(std::uint8_t(r));
  if (screenchanged) screenchanged();
}

// Blanks before the marks are dropped with them, but a blank after a mark ends the run: " ..a"
// gives 2 and "a", while ". ,a" gives 1 and " ,a".
std::size_t leadingmarks(const std::string& text, std::string& spoken) {
  std::size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= 32) ++start;
  auto ismark = [](char ch) { return ch == '.' || ch == ',' || ch == ';' || ch == '?'; };
  if (start >= text.size() || !ismark(text[start])) {
    spoken = text;
    return 0;
  }
  std::size_t marks = 0;
  while (start < text.size() && ismark(text[start])) {
    ++marks;
    ++start;
  }
  spoken = text.substr(start);
  return marks;
}

void printtext(const std::string& text, std::uint8_t mode) {
  consolestate.separatormode = mode;
  writescreen(text);
  // An empty text has still been written, so in mode 0 it ends the line, silently.
  if (text.empty()) return;
  std::string spoken;
  // The notetaker paused on each leading mark instead of reading it; the
  // pause answers a close request but keeps keys for after it.
  const std::size_t marks = leadingmarks(text, spoken);
  if (marks > 0) waitholdinginput(std::chrono::steady_clock::now() + consolestate.markpause * marks);
  speakwait(spoken);
}

void printnumber(std::uint8_t mode, double x) {
  std::string s = formatnumber(x);
  consolestate.separatormode = mode;
  writescreen(s);
  if (!s.empty()) speakwait(s);
}

void printblanks(std::size_t count) {
  consolestate.separatormode = 1;
  writescreen(std::string(count, ' '));
}

void clearscreenhome() {
  // The cursor moves before the lines are cleared, so the hook called by clearscreen already finds
  // it at the top left.
  consolestate.screencursor.setcolumn(0);
  consolestate.screencursor.setrow(0);
  clearscreen();
}

std::string formatnumber(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
  if (x == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(x));
  // buf: d<sep>dddddddddddddde<sign>xx; the separator may follow the C locale.
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += *p;
  // Read from the rounded text, so a carry counts: 999999999999999.9 becomes 1.00000000000000e+15
  // and prints as 1E15.
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const char sep = numberseparator();
  std::string out = x < 0 ? "-" : "";
  // With a point as separator, 1234.5 has digits 12345 and exponent 3, so four digits precede the
  // point; 0.05 has digit 5 and exponent -2, giving one zero after it; 0.000015 falls outside and
  // prints as 1.5E-5.
  if (exponent >= -4 && exponent < 15) {
    if (exponent >= 0) {
      std::size_t intlen = std::size_t(exponent) + 1;
      if (digits.size() <= intlen) {
        out += digits + std::string(intlen - digits.size(), '0');
      } else {
        out += digits.substr(0, intlen) + sep + digits.substr(intlen);
      }
    } else {
      out += std::string("0") + sep + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
  } else {
    out += digits.substr(0, 1);
    if (digits.size() > 1) out += sep + digits.substr(1);
    out += 'E';
    if (exponent < 0) out += '-';
    out += std::to_string(std::abs(exponent));
  }
  return out;
}
