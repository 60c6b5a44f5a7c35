// Running a loaded program on the console's statements: a stack machine
// over the instructions of code.h. Every value it keeps is made when the run
// starts; a statement allocates only where a string outgrows its place.
#include "basic/program.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>

#include "base/texts.h"
#include "console/input.h"
#include "console/memory.h"
#include "console/screen.h"
#include "console/stack.h"
#include "modulestate/modulestate.h"
#include "sound/sound.h"
#include "ui/ui.h"

// The run reads its limits and its break flag from this one instance, so the flag can be set from
// outside the machine while a program is under way.
basicstatetype basicstate;

namespace {

// The variable exists for its initialiser, which registers the reset while statics are being set
// up.
const bool registered = registerreset([] { basicstate.reset(); });

// Thrown for a BASIC error and caught in runprogram. It is a type of its own so that other
// exceptions, such as the one tick throws on closing, pass through that handler.
struct runfault {
  basicerrorkind kind;
};
[[noreturn]] void fault(basicerrorkind kind) { throw runfault{kind}; }

// The longest string a program may build. Concatenation faults above it, and the string functions
// refuse counts and positions beyond it.
constexpr std::size_t maxstring = 255;
// How often the run hands control to the event loop: keys, Ctrl+Break and
// the window's redraws are seen within this, a tight loop is not slowed.
constexpr auto timeslice = std::chrono::milliseconds(5);

// An array's storage, empty until DIM or first use. Each bound is the highest subscript,
// inclusive, so a bound of 10 means 11 elements. Only one of the two vectors is filled, by the
// array's type.
struct arraystore {
  bool dimmed = false;
  std::array<int, 8> bounds{};
  int dimensions = 0;
  std::vector<double> numbers;
  std::vector<std::string> strings;
};

// An open FOR loop: slot indexes the machine's numeric variables, and body is the instruction just
// after the forloop, where next jumps back to.
struct forframe {
  int slot;
  double limit;
  double step;
  std::size_t body;
};

// A GW-BASIC integer: rounded, on 16 bits.
int toint16(double x) {
  // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The range test is written
  // negated so that a NaN, which fails both comparisons, faults too.
  const double r = std::round(x);
  if (!(r >= -32768 && r <= 32767)) fault(basicerrorkind::overflow);
  return int(r);
}

// Passes a result on only when it is finite, so that an infinity or NaN ends the run as an
// overflow instead of spreading through later arithmetic.
double checked(double x) {
  if (!std::isfinite(x)) fault(basicerrorkind::overflow);
  return x;
}

// True is -1 because all its bits are set: the bitwise operators then work as logical ones, and
// NOT -1 is 0.
double truth(bool b) { return b ? -1 : 0; }

// VAL: the number at the start of the text, after blanks; 0 for none.
double numberprefix(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // from_chars takes no sign and would read "inf" and "nan" as numbers.
  if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return 0;
  double value = 0;
  // Parsing stops at the first character that does not fit, so "  -12abc" gives -12. The end
  // pointer is not looked at here, unlike in datanumber.
  auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) fault(basicerrorkind::overflow);
  if (error != std::errc()) return 0;
  return negative ? -value : value;
}

// A DATA item read into a number: the whole item must be one.
bool datanumber(const dataitem& item, double& x) {
  std::size_t i = 0;
  const std::string& s = item.text;
  if (item.quoted) return false;
  // An empty item reads as 0, while a quoted one was already refused above, even if its text is a
  // number.
  if (s.empty()) return x = 0, true;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (i >= s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) return false;
  auto [end, error] = std::from_chars(s.data() + i, s.data() + s.size(), x, std::chars_format::general);
  // Requiring the end pointer to reach the end of the text refuses "12abc", where VAL would accept
  // the 12.
  if (error != std::errc() || end != s.data() + s.size()) return false;
  if (negative) x = -x;
  return true;
}

// Executes the compiled instructions with separate stacks for numbers and strings. Operands are
// pushed left to right, so the last one is popped first. A fault leaves the stacks as they are,
// since the machine is dropped after its run.
class machine {
 public:
  explicit machine(const basicprogram& p)
      : program(p),
        numbers(std::size_t(p.numbercount)),
        strings(std::size_t(p.stringcount)),
        arrays(p.arrays.size()),
        stringstack(64),
        fors(std::size_t(basicstate.limits.fordepth)),
        gosubfors(std::size_t(basicstate.limits.gosubdepth)) {
    // Room for twice the longest string, so that pushing and joining strings within the limit
    // reuses the slot's buffer.
    for (std::string& s : stringstack) s.reserve(2 * maxstring);
    tones.reserve(4);
    lastpump = std::chrono::steady_clock::now();
  }

  // The program line under way, which runprogram reports after a fault; it stays -1 until the
  // first line instruction.
  int line = -1;

  void run();

 private:
  // Held by reference, so the program must stay unchanged and alive for as long as the machine
  // runs.
  const basicprogram& program;
  std::vector<double> numbers;
  std::vector<std::string> strings;
  std::vector<arraystore> arrays;
  std::array<double, 256> numberstack{};
  std::vector<std::string> stringstack;
  // Counts of the entries in use on the number and string stacks. Push and pop check no bounds:
  // the instructions must keep the stacks balanced and within their sizes.
  int np = 0, sp = 0;
  std::vector<forframe> fors;
  int fordepth = 0;
  // The FOR depth at each GOSUB: its RETURN closes the loops opened since.
  std::vector<int> gosubfors;
  int gosubdepth = 0;
  std::size_t datapos = 0;
  // Bytes charged so far for array elements and string text. It never exceeds the limit, which
  // keeps the unsigned subtraction in charge from wrapping.
  std::size_t memory = 0;
  std::uint64_t steps = 0;
  unsigned slice = 0;
  std::chrono::steady_clock::time_point lastpump;
  std::vector<double> tones;

  double popnumber() { return numberstack[std::size_t(--np)]; }
  void pushnumber(double x) { numberstack[std::size_t(np++)] = x; }
  std::string& topstring() { return stringstack[std::size_t(sp - 1)]; }
  // Hands out the next slot with whatever text an earlier use left in it, so the caller must
  // overwrite or clear it.
  std::string& pushstring() { return stringstack[std::size_t(sp++)]; }

  // Called at each line and at jumps, so that a loop within a single line can also be stopped.
  // Faults with breakin on a break request or when the step bound is passed.
  void tick() {
    if (basicstate.breakrequested) fault(basicerrorkind::breakin);
    ++steps;
    if (basicstate.limits.steps && steps > basicstate.limits.steps) fault(basicerrorkind::breakin);
    // The clock is read only once in 1024 ticks, which keeps its cost out of tight loops; the time
    // slice is then checked against that reading.
    if (++slice < 1024) return;
    slice = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastpump < timeslice) return;
    lastpump = now;
    // Handles the waiting events, among them a Ctrl+Break.
    if (applicationquitting()) throw std::runtime_error("The application is closing.");
    // Checked again because the events just handled may have set the flag.
    if (basicstate.breakrequested) fault(basicerrorkind::breakin);
  }

  void charge(std::size_t bytes) {
    // Compares with what is left rather than adding first, so a huge request cannot wrap the sum.
    if (bytes > basicstate.limits.memorybytes - memory) fault(basicerrorkind::outofmemory);
    memory += bytes;
  }

  // Creates an array, with bounds from the stack for DIM or 10 in each dimension on first use. An
  // array already created by use therefore faults as a duplicate when its DIM comes later.
  void dimension(int index, int count, bool automatic) {
    arraystore& a = arrays[std::size_t(index)];
    if (a.dimmed) fault(basicerrorkind::duplicatedefinition);
    const bool isstring = program.arrays[std::size_t(index)].isstring;
    // Counted in double because the product can outgrow an integer: eight bounds of 32767 make 2
    // to the power 120. It is converted only after the memory check has passed.
    double elements = 1;
    // The last bound is on top of the stack, so the dimensions are filled from the last to the
    // first. DIM A(2,3) gives 3 * 4 = 12 elements, 96 bytes for numbers.
    for (int i = count - 1; i >= 0; --i) {
      const int bound = automatic ? 10 : toint16(popnumber());
      if (bound < 0) fault(basicerrorkind::subscriptoutofrange);
      a.bounds[std::size_t(i)] = bound;
      elements *= bound + 1;
    }
    const double bytes = elements * (isstring ? sizeof(std::string) : sizeof(double));
    if (bytes > double(basicstate.limits.memorybytes - memory)) fault(basicerrorkind::outofmemory);
    charge(std::size_t(bytes));
    a.dimensions = count;
    if (isstring) a.strings.resize(std::size_t(elements));
    else a.numbers.resize(std::size_t(elements));
    a.dimmed = true;
  }

  // The element's place from the subscripts on the number stack; an array
  // used before its DIM gets 0 to 10 in each dimension, as in GW-BASIC.
  std::size_t element(int index, int count) {
    arraystore& a = arrays[std::size_t(index)];
    if (!a.dimmed) dimension(index, count, true);
    if (count != a.dimensions) fault(basicerrorkind::subscriptoutofrange);
    // Drops all subscripts at once, then reads them in written order from above the new top. An
    // automatic dimension pops nothing, so they are still in place here.
    np -= count;
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
      const int s = toint16(numberstack[std::size_t(np + i)]);
      const int bound = a.bounds[std::size_t(i)];
      if (s < 0 || s > bound) fault(basicerrorkind::subscriptoutofrange);
      // The last subscript varies fastest. With bounds 2 and 3, element (1,2) goes from 0 to 1 and
      // then to 1 * 4 + 2 = 6.
      at = at * std::size_t(bound + 1) + std::size_t(s);
    }
    return at;
  }

  // A string's text counts against the memory bound, in variables and
  // arrays alike.
  void storestring(std::string& into, const std::string& value) {
    // Only the difference in length is charged or given back, and before the copy, so a string
    // that does not fit faults with the variable unchanged.
    if (value.size() > into.size()) charge(value.size() - into.size());
    else memory -= into.size() - value.size();
    into = value;
  }

  const dataitem& nextdata() {
    if (datapos >= program.data.size()) fault(basicerrorkind::outofdata);
    return program.data[datapos++];
  }

  void call(basicfunction f);
};

// Applies a built-in function to the stacks: it takes its arguments off them and leaves one
// result. Where the result has the same type as the argument, several cases edit the top entry in
// place.
void machine::call(basicfunction f) {
  using bf = basicfunction;
  switch (f) {
    case bf::abs_: numberstack[std::size_t(np - 1)] = std::fabs(numberstack[std::size_t(np - 1)]); return;
    case bf::int_: numberstack[std::size_t(np - 1)] = std::floor(numberstack[std::size_t(np - 1)]); return;
    case bf::fix: numberstack[std::size_t(np - 1)] = std::trunc(numberstack[std::size_t(np - 1)]); return;
    case bf::cint: numberstack[std::size_t(np - 1)] = toint16(numberstack[std::size_t(np - 1)]); return;
    case bf::sgn: {
      const double x = popnumber();
      return pushnumber(x > 0 ? 1 : x < 0 ? -1 : 0);
    }
    case bf::sqr: {
      const double x = popnumber();
      if (x < 0) fault(basicerrorkind::illegalfunctioncall);
      return pushnumber(std::sqrt(x));
    }
    case bf::sin_: return pushnumber(std::sin(popnumber()));
    case bf::cos_: return pushnumber(std::cos(popnumber()));
    // Tangent and exponential can leave the finite range, hence the check that sine, cosine and
    // arctangent do without.
    case bf::tan_: return pushnumber(checked(std::tan(popnumber())));
    case bf::atn: return pushnumber(std::atan(popnumber()));
    case bf::exp_: return pushnumber(checked(std::exp(popnumber())));
    case bf::log_: {
      const double x = popnumber();
      if (x <= 0) fault(basicerrorkind::illegalfunctioncall);
      return pushnumber(std::log(x));
    }
    case bf::rnd: return pushnumber(rnd(popnumber()));
    case bf::rndnoarg: return pushnumber(rnd(1));
    case bf::peek: {
      const double address = std::trunc(popnumber());
      if (!(address >= 0 && address <= 65535)) fault(basicerrorkind::illegalfunctioncall);
      return pushnumber(peek(address));
    }
    case bf::len: return pushnumber(double(stringstack[std::size_t(--sp)].size()));
    case bf::asc: {
      // The popped slot keeps its text until the next pushstring, so the reference stays valid
      // while only the number stack changes.
      const std::string& s = stringstack[std::size_t(--sp)];
      if (s.empty()) fault(basicerrorkind::illegalfunctioncall);
      return pushnumber(static_cast<unsigned char>(s[0]));
    }
    case bf::val: return pushnumber(numberprefix(stringstack[std::size_t(--sp)]));
    case bf::instr2:
    case bf::instr3: {
      // The text sought was pushed last and comes off first. INSTR(2,"ABCA","A") searches from
      // index 1, finds index 3 and returns 4.
      const std::string& sought = stringstack[std::size_t(--sp)];
      const std::string& s = stringstack[std::size_t(--sp)];
      int start = 1;
      if (f == bf::instr3) {
        start = toint16(popnumber());
        if (start < 1 || start > 255) fault(basicerrorkind::illegalfunctioncall);
      }
      // A start beyond the text gives 0, also for an empty text. An empty sought text within range
      // is found at the start position itself.
      if (std::size_t(start) > s.size()) return pushnumber(0);
      const std::size_t at = s.find(sought, std::size_t(start - 1));
      return pushnumber(at == std::string::npos ? 0 : double(at + 1));
    }
    case bf::left:
    case bf::right: {
      const int n = toint16(popnumber());
      if (n < 0 || n > 255) fault(basicerrorkind::illegalfunctioncall);
      std::string& s = topstring();
      // A count at or above the length leaves the string whole. RIGHT$("HELLO",2) erases the first
      // 3 characters and leaves "LO".
      if (std::size_t(n) < s.size()) {
        if (f == bf::left) s.resize(std::size_t(n));
        else s.erase(0, s.size() - std::size_t(n));
      }
      return;
    }
    case bf::mid2:
    case bf::mid3: {
      // Without a length argument, the longest string length stands in and takes the rest of the
      // text.
      int length = 255;
      if (f == bf::mid3) {
        length = toint16(popnumber());
        if (length < 0 || length > 255) fault(basicerrorkind::illegalfunctioncall);
      }
      const int start = toint16(popnumber());
      if (start < 1 || start > 255) fault(basicerrorkind::illegalfunctioncall);
      std::string& s = topstring();
      // Handled apart because substr throws when its position lies past the end. MID$("HELLO",2,3)
      // takes 3 characters from index 1: "ELL".
      if (std::size_t(start) > s.size()) s.clear();
      else s = s.substr(std::size_t(start - 1), std::size_t(length));
      return;
    }
    case bf::chr: {
      const int code = toint16(popnumber());
      if (code < 0 || code > 255) fault(basicerrorkind::illegalfunctioncall);
      pushstring().assign(1, char(code));
      return;
    }
    case bf::str: {
      const double x = popnumber();
      // A number's sign place: a blank before a number not below zero.
      std::string& s = pushstring();
      s.assign(x >= 0 ? " " : "");
      s += formatnumber(x);
      return;
    }
    case bf::space:
    case bf::stringnumber:
    case bf::stringstring: {
      // The fill argument was pushed after the count and must come off first. Its character is
      // copied out, because pushstring below reuses the slot the text was in.
      char fill = ' ';
      if (f == bf::stringnumber) {
        const int code = toint16(popnumber());
        if (code < 0 || code > 255) fault(basicerrorkind::illegalfunctioncall);
        fill = char(code);
      } else if (f == bf::stringstring) {
        const std::string& s = stringstack[std::size_t(--sp)];
        if (s.empty()) fault(basicerrorkind::illegalfunctioncall);
        fill = s[0];
      }
      const int n = toint16(popnumber());
      if (n < 0 || n > 255) fault(basicerrorkind::illegalfunctioncall);
      pushstring().assign(std::size_t(n), fill);
      return;
    }
    case bf::inkey: {
      std::string& s = pushstring();
      // The key poll the game's single-key answers use: it sleeps until
      // an event when no key is waiting, so a polling loop idles.
      struct pollmark {
        pollmark() { basicstate.polling = true; }
        ~pollmark() { basicstate.polling = false; }
      } mark;
      takeinputline(s);
      if (s.size() > maxstring) s.resize(maxstring);
      return;
    }
  }
}

// Fetches and executes until end, stop or a fault. The counter is not compared with the program's
// size, so every path through the code must reach one of these.
void machine::run() {
  const instruction* code = program.code.data();
  std::size_t pc = 0;
  for (;;) {
    // The counter moves on before the instruction runs. Handlers thus see the index of the next
    // one, which forloop keeps as its body and gosub as its return place.
    const instruction& in = code[pc++];
    switch (in.code) {
      case opcode::line:
        // Set before the tick, so that a break is reported in the line about to run.
        line = program.linenumbers[std::size_t(in.a)];
        tick();
        break;
      case opcode::pushnumber: pushnumber(in.x); break;
      case opcode::pushstring: pushstring() = program.strings[std::size_t(in.a)]; break;
      case opcode::loadnumber: pushnumber(numbers[std::size_t(in.a)]); break;
      case opcode::loadstring: pushstring() = strings[std::size_t(in.a)]; break;
      case opcode::loadnumberarray: {
        // Must come before the element is read, since it may first have to create the array.
        const std::size_t at = element(in.a, in.b);
        pushnumber(arrays[std::size_t(in.a)].numbers[at]);
        break;
      }
      case opcode::loadstringarray: {
        const std::size_t at = element(in.a, in.b);
        pushstring() = arrays[std::size_t(in.a)].strings[at];
        break;
      }
      case opcode::storenumber: numbers[std::size_t(in.a)] = popnumber(); break;
      case opcode::storeinteger: numbers[std::size_t(in.a)] = toint16(popnumber()); break;
      case opcode::storestring:
        storestring(strings[std::size_t(in.a)], topstring());
        --sp;
        break;
      case opcode::storenumberarray:
      case opcode::storeintegerarray: {
        // The value lies above the subscripts, so it has to be popped before element takes those.
        double x = popnumber();
        if (in.code == opcode::storeintegerarray) x = toint16(x);
        arrays[std::size_t(in.a)].numbers[element(in.a, in.b)] = x;
        break;
      }
      case opcode::storestringarray: {
        const std::size_t at = element(in.a, in.b);
        storestring(arrays[std::size_t(in.a)].strings[at], topstring());
        --sp;
        break;
      }
      case opcode::add: {
        const double y = popnumber();
        numberstack[std::size_t(np - 1)] = checked(numberstack[std::size_t(np - 1)] + y);
        break;
      }
      case opcode::subtract: {
        const double y = popnumber();
        numberstack[std::size_t(np - 1)] = checked(numberstack[std::size_t(np - 1)] - y);
        break;
      }
      case opcode::multiply: {
        const double y = popnumber();
        numberstack[std::size_t(np - 1)] = checked(numberstack[std::size_t(np - 1)] * y);
        break;
      }
      case opcode::divide: {
        const double y = popnumber();
        if (y == 0) fault(basicerrorkind::divisionbyzero);
        numberstack[std::size_t(np - 1)] = checked(numberstack[std::size_t(np - 1)] / y);
        break;
      }
      case opcode::intdivide:
      case opcode::modulo: {
        const int y = toint16(popnumber());
        const int x = toint16(popnumber());
        if (y == 0) fault(basicerrorkind::divisionbyzero);
        const int r = in.code == opcode::intdivide ? x / y : x % y;
        if (r > 32767) fault(basicerrorkind::overflow);
        pushnumber(r);
        break;
      }
      case opcode::power: {
        const double y = popnumber();
        const double x = popnumber();
        // Zero to a negative power is a division by zero, and a negative base with a fractional
        // exponent has no real result. Both are caught before pow to give their own errors.
        if (x == 0 && y < 0) fault(basicerrorkind::divisionbyzero);
        if (x < 0 && y != std::trunc(y)) fault(basicerrorkind::illegalfunctioncall);
        pushnumber(checked(std::pow(x, y)));
        break;
      }
      case opcode::negate: numberstack[std::size_t(np - 1)] = -numberstack[std::size_t(np - 1)]; break;
      // The two initialisers run in order, so y, the right operand, is popped before x.
      case opcode::equal: { const double y = popnumber(), x = popnumber(); pushnumber(truth(x == y)); break; }
      case opcode::notequal: { const double y = popnumber(), x = popnumber(); pushnumber(truth(x != y)); break; }
      case opcode::less: { const double y = popnumber(), x = popnumber(); pushnumber(truth(x < y)); break; }
      case opcode::greater: { const double y = popnumber(), x = popnumber(); pushnumber(truth(x > y)); break; }
      case opcode::lessequal: { const double y = popnumber(), x = popnumber(); pushnumber(truth(x <= y)); break; }
      case opcode::greaterequal: { const double y = popnumber(), x = popnumber(); pushnumber(truth(x >= y)); break; }
      case opcode::andop: { const int y = toint16(popnumber()), x = toint16(popnumber()); pushnumber(x & y); break; }
      case opcode::orop: { const int y = toint16(popnumber()), x = toint16(popnumber()); pushnumber(x | y); break; }
      case opcode::xorop: { const int y = toint16(popnumber()), x = toint16(popnumber()); pushnumber(x ^ y); break; }
      // Both operands fit 16 bits with their sign extended, so inverting the int gives a result
      // that fits as well.
      case opcode::eqvop: { const int y = toint16(popnumber()), x = toint16(popnumber()); pushnumber(~(x ^ y)); break; }
      case opcode::impop: { const int y = toint16(popnumber()), x = toint16(popnumber()); pushnumber(~x | y); break; }
      case opcode::notop: pushnumber(~toint16(popnumber())); break;
      case opcode::concat: {
        const std::string& y = stringstack[std::size_t(--sp)];
        std::string& x = topstring();
        // Tested before appending: 200 and 56 characters make 256 and fault. The left operand then
        // grows in place and becomes the result.
        if (x.size() + y.size() > maxstring) fault(basicerrorkind::stringtoolong);
        x += y;
        break;
      }
      case opcode::sequal:
      case opcode::snotequal:
      case opcode::sless:
      case opcode::sgreater:
      case opcode::slessequal:
      case opcode::sgreaterequal: {
        // Compared byte by byte as unsigned codes; std::string does that.
        const std::string& y = stringstack[std::size_t(--sp)];
        const std::string& x = stringstack[std::size_t(--sp)];
        const int c = x.compare(y);
        bool r = false;
        switch (in.code) {
          case opcode::sequal: r = c == 0; break;
          case opcode::snotequal: r = c != 0; break;
          case opcode::sless: r = c < 0; break;
          case opcode::sgreater: r = c > 0; break;
          case opcode::slessequal: r = c <= 0; break;
          default: r = c >= 0; break;
        }
        pushnumber(truth(r));
        break;
      }
      case opcode::function: call(basicfunction(in.a)); break;
      case opcode::printnumber: printnumber(std::uint8_t(in.a), popnumber()); break;
      case opcode::printstring:
        printtext(topstring(), std::uint8_t(in.a));
        --sp;
        break;
      case opcode::printtab: {
        const int n = toint16(popnumber());
        if (n < 0 || n > 255) fault(basicerrorkind::illegalfunctioncall);
        // Turns the position from 1 into a column from 0, takes TAB(0) as TAB(1) and wraps at the
        // screen's width.
        const int column = (std::max(n, 1) - 1) % screencolumns;
        const int now = consolestate.screencursor.getcolumn();
        // A target left of the cursor goes on a new line. From column 20, TAB(6) ends the line and
        // prints 5 blanks; from column 2 it prints 3.
        if (column < now) printtext("", 0);
        printblanks(std::size_t(column - (column < now ? 0 : now)));
        break;
      }
      case opcode::printspace: {
        const int n = toint16(popnumber());
        if (n < 0 || n > 255) fault(basicerrorkind::illegalfunctioncall);
        printblanks(std::size_t(n % screencolumns));
        break;
      }
      case opcode::inputnumber: {
        double x = 0;
        // Escape in the input dialog stops the program, as Ctrl+Break.
        if (!inputnumber(x, std::uint8_t(in.a))) fault(basicerrorkind::breakin);
        pushnumber(x);
        break;
      }
      case opcode::inputstring: {
        std::string& s = pushstring();
        // The slot may still hold text from an earlier use.
        s.clear();
        if (!inputstring(s, std::uint8_t(in.a))) fault(basicerrorkind::breakin);
        if (s.size() > maxstring) fault(basicerrorkind::stringtoolong);
        break;
      }
      case opcode::readnumber: {
        const dataitem& item = nextdata();
        double x = 0;
        if (!datanumber(item, x)) {
          line = item.line;  // GW-BASIC names the DATA line
          fault(basicerrorkind::syntax);
        }
        pushnumber(checked(x));
        break;
      }
      case opcode::readstring: pushstring() = nextdata().text; break;
      case opcode::restore: datapos = std::size_t(in.a); break;
      case opcode::jump:
        pc = std::size_t(in.a);
        tick();
        break;
      case opcode::jumpifzero:
        if (popnumber() == 0) pc = std::size_t(in.a);
        break;
      // For the ON forms, in.a entries follow the instruction, each holding a target. With pc at
      // 11, three entries and a value of 2, the target is read from index 12 and execution resumes
      // at 14.
      case opcode::gosub:
      case opcode::ongoto:
      case opcode::ongosub: {
        std::size_t target = std::size_t(in.a);
        std::size_t back = pc;
        if (in.code != opcode::gosub) {
          const int k = toint16(popnumber());
          if (k < 0 || k > 255) fault(basicerrorkind::illegalfunctioncall);
          back = pc + std::size_t(in.a);
          // A value of 0 or beyond the list chooses nothing, and the run goes on after the
          // entries.
          if (k == 0 || k > in.a) {
            pc = back;
            break;
          }
          target = std::size_t(code[pc + std::size_t(k) - 1].a);
          if (in.code == opcode::ongoto) {
            pc = target;
            tick();
            break;
          }
        }
        if (gosubdepth >= basicstate.limits.gosubdepth) fault(basicerrorkind::outofmemory);
        // The return place goes on the console's label stack and the FOR depth into gosubfors.
        // Both must be pushed and popped together, as returnsub does.
        gosubfors[std::size_t(gosubdepth++)] = fordepth;
        pushlabel(std::int32_t(back));
        pc = target;
        tick();
        break;
      }
      case opcode::returnsub:
        if (gosubdepth == 0) fault(basicerrorkind::returnwithoutgosub);
        fordepth = gosubfors[std::size_t(--gosubdepth)];
        pc = std::size_t(poplabel());
        tick();
        break;
      case opcode::forloop: {
        const double step = popnumber();
        const double limit = popnumber();
        // A FOR of a variable already looping ends that loop and those inside it.
        const int base = gosubdepth ? gosubfors[std::size_t(gosubdepth - 1)] : 0;
        for (int i = fordepth; i-- > base;)
          if (fors[std::size_t(i)].slot == in.a) {
            fordepth = i;
            break;
          }
        // The start value is read from the variable, so it must have been stored before this
        // instruction.
        const double x = numbers[std::size_t(in.a)];
        // A step of 0 counts as upward, here and in next, so such a loop repeats until the
        // variable passes the limit.
        if (step >= 0 ? x > limit : x < limit) {
          if (in.b < 0) fault(basicerrorkind::forwithoutnext);
          // As GW-BASIC, a loop that runs no time still takes its first
          // step: FOR I = 5 TO 1 leaves I at 6.
          numbers[std::size_t(in.a)] = checked(x + step);
          pc = std::size_t(in.b);
          break;
        }
        if (fordepth >= basicstate.limits.fordepth) fault(basicerrorkind::outofmemory);
        fors[std::size_t(fordepth++)] = {in.a, limit, step, pc};
        break;
      }
      case opcode::next: {
        const int base = gosubdepth ? gosubfors[std::size_t(gosubdepth - 1)] : 0;
        int i = fordepth - 1;
        // A named NEXT searches outward for its variable; a negative in.a takes the innermost
        // loop.
        if (in.a >= 0)
          while (i >= base && fors[std::size_t(i)].slot != in.a) --i;
        if (i < base) fault(basicerrorkind::nextwithoutfor);
        fordepth = i + 1;
        const forframe& f = fors[std::size_t(i)];
        double& x = numbers[std::size_t(f.slot)];
        x = checked(x + f.step);
        // Called for its overflow fault alone: an integer counter stepped from 32767 to 32768 ends
        // the run.
        if (program.integerslots[std::size_t(f.slot)]) toint16(x);
        if (f.step >= 0 ? x <= f.limit : x >= f.limit) {
          pc = f.body;
          tick();
        } else {
          fordepth = i;
        }
        break;
      }
      case opcode::whileloop:
        if (popnumber() == 0) pc = std::size_t(in.a);
        break;
      case opcode::wend:
        pc = std::size_t(in.a);
        tick();
        break;
      case opcode::dim: dimension(in.a, in.b, false); break;
      case opcode::cls: clearscreenhome(); break;
      case opcode::beep: playbeep(); break;
      case opcode::click: {
        const double n = std::trunc(popnumber());
        if (!(n >= 1 && n <= 16)) fault(basicerrorkind::illegalfunctioncall);
        playclick(n);
        break;
      }
      case opcode::sound: {
        const double set = popnumber();
        const double duration = popnumber();
        tones.resize(std::size_t(in.a));
        // The last tone is on top of the stack, so filling from the end restores the written
        // order.
        for (int i = in.a; i-- > 0;) tones[std::size_t(i)] = popnumber();
        if (!(duration >= 0 && duration <= 65535) || !(set >= 0 && set <= 255))
          fault(basicerrorkind::illegalfunctioncall);
        for (double t : tones)
          if (!(t >= 0 && t <= 32767)) fault(basicerrorkind::illegalfunctioncall);
        playtones(tones, duration, set);
        break;
      }
      case opcode::randomize:
        if (in.a) popnumber();
        randomize();
        break;
      case opcode::end:
      case opcode::stop: return;
      // An error placed in the code as an instruction is raised only when execution reaches it.
      case opcode::error: fault(basicerrorkind(in.a));
    }
  }
}

}  // namespace

// Runs the loaded program with a fresh machine and turns a runfault into the returned error. With
// no program loaded it returns kind none at once.
basicerror runprogram() {
  basicerror result;
  if (!basicstate.loaded) return result;
  // A request left from before must not stop the new run at its first tick.
  basicstate.breakrequested = false;
  basicstate.running = true;
  // Clears the flags on every way out, also when an exception other than runfault passes through.
  struct runningmark {
    ~runningmark() {
      basicstate.running = false;
      basicstate.polling = false;
    }
  } mark;
  // Clears the label stack so that no return place of an earlier run remains, even one that ended
  // by an exception and skipped the clearing below.
  clearstack();
  // Declared outside the try block so that the handler can still read its line.
  machine m(basicstate.program);
  try {
    m.run();
  } catch (const runfault& f) {
    result = {f.kind, m.line};
  }
  clearstack();
  if (result.kind != basicerrorkind::none) printbasicerror(result);
  return result;
}

void breakprogram() {
  // Only sets the flag; tick turns it into a fault. With no program running, the call does
  // nothing.
  if (basicstate.running) basicstate.breakrequested = true;
}

std::string basicerrortext(const basicerror& error) {
  // The texts must follow each other in the order of basicerrorkind, starting at syntax. The kind
  // none has no text here, so it must not be passed.
  const std::string name = loadtext(txt::errorsyntax + int(error.kind) - int(basicerrorkind::syntax));
  if (error.line < 0) return name;
  std::string text = loadtext(txt::errorinline);
  // The loaded text must contain both marks: for a missing one find returns npos, and replace
  // throws.
  text.replace(text.find("%1"), 2, name);
  text.replace(text.find("%2"), 2, std::to_string(error.line));
  return text;
}

void printbasicerror(const basicerror& error) {
  // On a line of its own, also after a PRINT that ended with ";".
  if (consolestate.screencursor.getcolumn() != 0) printtext("", 0);
  printtext(basicerrortext(error), 0);
}
