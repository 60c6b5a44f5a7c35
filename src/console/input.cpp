#include "console/input.h"

#include <charconv>
#include <stdexcept>

#include "base/texts.h"
#include "console/screen.h"
#include "modulestate/modulestate.h"
#include "ui/ui.h"

inputstate consoleinput;

namespace {

const bool registered = registerreset([] { consoleinput.reset(); });

bool isblankorcontrol(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string trimmed(const std::string& text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && isblankorcontrol(text[begin])) ++begin;
  while (end > begin && isblankorcontrol(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }

// A run of statements that waits for the user must not go on once the
// application is ending: every answer it waits for would come back empty.
void abandonifquitting() {
  if (applicationquitting()) throw std::runtime_error("The application is closing.");
}

// Asks for a line; false when the dialog was closed without OK.
bool askline(std::string& line) {
  line.clear();
  if (consoleinput.showinputdialog && consoleinput.showinputdialog(line)) return true;
  // A dialog that cannot be shown any more returns at once: without this the
  // program would ask again and again without ever waiting.
  abandonifquitting();
  return false;
}

}  // namespace

void typekey(const std::string& text) { consolestate.pendinginput = text; }

void forgettypedkey() { consolestate.pendinginput.clear(); }

bool texttonumber(const std::string& text, double& x) {
  const char sep = numberseparator();
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  // from_chars takes a minus but not a plus, and always a point.
  std::string number;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') number += '-';
    ++i;
  }
  std::size_t digits = 0;
  bool separator = false;
  for (; i < n; ++i) {
    if (isdigit(text[i])) {
      ++digits;
      number += text[i];
    } else if (text[i] == sep && !separator) {
      separator = true;
      number += '.';
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'E' || text[i] == 'e')) {
    number += 'e';
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) number += text[i++];
    std::size_t exponentdigits = 0;
    for (; i < n && isdigit(text[i]); ++i, ++exponentdigits) number += text[i];
    if (exponentdigits == 0) return false;
  }
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;
  double value = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) return false;
  x = value;
  return true;
}

void takeinputline(std::string& text) {
  abandonifquitting();  // which also handles the events that are waiting
  if (consolestate.pendinginput.empty()) waitfornextevent();
  text = consolestate.pendinginput;
  consolestate.pendinginput.clear();
}

bool inputnumber(double& x, std::uint8_t mode) {
  if (mode == 0 || mode == 2) consolestate.inputbuffer.clear();
  bool typed = false;  // a line was typed in this call
  for (;;) {
    bool ok = true;
    if (consolestate.inputbuffer.empty()) {
      if (mode != 0) printtext(loadtext(txt::enterdata), 0);
      std::string line;
      if (!askline(line)) return false;
      typed = true;
      if (line.empty()) x = 0;
      consolestate.inputbuffer = trimmed(line);
      if (!consolestate.inputbuffer.empty() && consolestate.inputbuffer[0] == ',') {
        x = 0;
        consolestate.inputbuffer.erase(0, 1);
        return true;
      }
    }
    if (!consolestate.inputbuffer.empty()) {
      if (consolestate.inputbuffer[0] == ',') consolestate.inputbuffer.erase(0, 1);
      consolestate.inputbuffer = trimmed(consolestate.inputbuffer);
      std::size_t comma = consolestate.inputbuffer.find(',');
      if (comma != std::string::npos) {
        ok = texttonumber(consolestate.inputbuffer.substr(0, comma), x);
        consolestate.inputbuffer = trimmed(consolestate.inputbuffer.substr(comma + 1));
      } else {
        if (consolestate.inputbuffer.empty())
          x = 0;
        else
          ok = texttonumber(consolestate.inputbuffer, x);
        consolestate.inputbuffer.clear();
      }
    }
    if (ok) return true;
    if (!typed) {
      // What is left of a line typed for an earlier variable is not asked again.
      x = 0;
      return true;
    }
    consolestate.inputbuffer.clear();
    printtext(loadtext(txt::retype), 0);
  }
}

bool inputstring(std::string& text, std::uint8_t mode) {
  if (mode == 0 || mode == 2) consolestate.inputbuffer.clear();
  if (consolestate.inputbuffer.empty()) {
    if (mode != 0) printtext(loadtext(txt::enterdata), 0);
    std::string line;
    if (!askline(line)) return false;
    consolestate.inputbuffer = trimmed(line);
  } else if (consolestate.inputbuffer[0] == ',') {
    consolestate.inputbuffer = trimmed(consolestate.inputbuffer.substr(1));
  }
  std::string& buffer = consolestate.inputbuffer;
  if (!buffer.empty() && buffer[0] == '"') {
    const std::size_t close = buffer.find('"', 1);
    text = buffer.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    const std::size_t comma = close == std::string::npos ? std::string::npos : buffer.find(',', close);
    buffer = comma == std::string::npos ? std::string() : trimmed(buffer.substr(comma + 1));
    return true;
  }
  // The value's comma goes with it, as for a number.
  const std::size_t comma = buffer.find(',');
  text = trimmed(buffer.substr(0, comma));
  buffer = comma == std::string::npos ? std::string() : trimmed(buffer.substr(comma + 1));
  return true;
}
