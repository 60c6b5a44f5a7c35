// Parsing a program into its compact form (code.h): lines sorted by number,
// statements compiled to stack-machine instructions, jumps resolved to
// instructions and variables to slots, DATA gathered in line order.
#include "basic/program.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string_view>
#include <unordered_map>

#include "formats/cp1250.h"

namespace {

// A load ends at the first error, thrown from wherever it is found.
struct loadfault {
  // The line is not carried here: loadprogram takes it from the compiler's currentline, which
  // finish overwrites when the error belongs to an earlier line.
  basicerrorkind kind;
};

[[noreturn]] void fail(basicerrorkind kind) { throw loadfault{kind}; }
[[noreturn]] void syntaxerror() { fail(basicerrorkind::syntax); }

enum class kw {
  none, rem, let, print, input, if_, then, else_, goto_, gosub, return_, on, for_, to, step, next, while_, wend,
  dim, data, read, restore, end, stop, randomize, cls, sound, beep, click, and_, or_, not_, xor_, eqv, imp, mod, tab, spc,
  function,
};

const std::unordered_map<std::string_view, kw>& keywords() {
  static const std::unordered_map<std::string_view, kw> table = {
      {"REM", kw::rem},       {"LET", kw::let},       {"PRINT", kw::print},   {"INPUT", kw::input},
      {"IF", kw::if_},        {"THEN", kw::then},     {"ELSE", kw::else_},    {"GOTO", kw::goto_},
      {"GOSUB", kw::gosub},   {"RETURN", kw::return_}, {"ON", kw::on},        {"FOR", kw::for_},
      {"TO", kw::to},         {"STEP", kw::step},     {"NEXT", kw::next},     {"WHILE", kw::while_},
      {"WEND", kw::wend},     {"DIM", kw::dim},       {"DATA", kw::data},     {"READ", kw::read},
      {"RESTORE", kw::restore}, {"END", kw::end},     {"STOP", kw::stop},     {"RANDOMIZE", kw::randomize},
      {"CLS", kw::cls},       {"SOUND", kw::sound},   {"BEEP", kw::beep},     {"CLICK", kw::click},   {"AND", kw::and_},
      {"OR", kw::or_},        {"NOT", kw::not_},      {"XOR", kw::xor_},      {"EQV", kw::eqv},
      {"IMP", kw::imp},       {"MOD", kw::mod},       {"TAB", kw::tab},       {"SPC", kw::spc},
  };
  return table;
}

// The functions by name; the ones of two forms are told apart by their
// arguments when they are compiled.
const std::unordered_map<std::string_view, basicfunction>& functions() {
  // INSTR, MID$, STRING$ and RND are entered under one form each; compiler::function() changes the
  // code to instr3, mid3, stringstring or rndnoarg once it has seen the arguments.
  static const std::unordered_map<std::string_view, basicfunction> table = {
      {"ABS", basicfunction::abs_},   {"INT", basicfunction::int_},     {"FIX", basicfunction::fix},
      {"SGN", basicfunction::sgn},    {"SQR", basicfunction::sqr},      {"SIN", basicfunction::sin_},
      {"COS", basicfunction::cos_},   {"TAN", basicfunction::tan_},     {"ATN", basicfunction::atn},
      {"EXP", basicfunction::exp_},   {"LOG", basicfunction::log_},     {"CINT", basicfunction::cint},
      {"RND", basicfunction::rnd},    {"PEEK", basicfunction::peek},    {"LEN", basicfunction::len},
      {"ASC", basicfunction::asc},    {"VAL", basicfunction::val},      {"INSTR", basicfunction::instr2},
      {"LEFT$", basicfunction::left}, {"RIGHT$", basicfunction::right}, {"MID$", basicfunction::mid2},
      {"CHR$", basicfunction::chr},   {"STR$", basicfunction::str},     {"SPACE$", basicfunction::space},
      {"STRING$", basicfunction::stringnumber}, {"INKEY$", basicfunction::inkey},
  };
  return table;
}

enum class tok { end, number, string, name, keyword, function, symbol };

// Symbols: the character itself, and these for the two-character ones.
constexpr char lessequal = 'l', greaterequal = 'g', notequal = 'n';

// Which fields count depends on kind; advance() resets the whole token first, so the others hold
// their defaults.
struct token {
  tok kind = tok::end;
  kw key = kw::none;
  basicfunction function = basicfunction::abs_;
  char symbol = 0;
  double number = 0;
  bool integral = false;  // a number written with digits only
  std::string text;       // a name (upper case, with its suffix) or a string's text
};

enum class vt { number, string };

// The deepest an expression may nest, and the stacks its values need at
// most while it runs (the machine's stacks are this deep).
constexpr int maxnesting = 40;
// pushed() checks these limits while compiling, so an expression that needs too much room is
// refused at load and not in the middle of a run.
constexpr int numberstackdepth = 256;
constexpr int stringstackdepth = 64;

bool isletter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isdigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Serves jumps and RESTOREs alike. A RESTORE without a line number has the target -1, which finish
// accepts for restores and refuses for jumps.
struct fixup {
  std::size_t at;  // the instruction whose a is the target
  long target;     // the line number jumped to
  int line;        // the line the jump is in
};

struct openloop {
  std::size_t at;  // the FOR or WHILE instruction
  int slot;        // FOR: the variable; WHILE: where its condition starts
  int line;
};

// A one-pass compiler: each parsing method emits instructions as it reads and keeps one token of
// lookahead in cur. Call compileline for the lines in ascending order, then finish once, which
// fills in the targets that were not known earlier. numberdepth and stringdepth follow how full
// the machine's two stacks would be at the point being compiled. Loops are paired by their order
// in the text. An error is thrown at once and leaves the object unfit for further use.
class compiler {
 public:
  explicit compiler(basicprogram& p) : program(p) {}

  void compileline(int number, const std::string& body) {
    // A pointer, not a copy: body has to outlive this call, which it does as an entry of
    // loadprogram's map.
    text = &body;
    pos = 0;
    currentline = number;
    // Recorded before the line instruction is emitted, so that a jump to this line runs that
    // instruction too.
    lines[number] = program.code.size();
    emit(opcode::line, int(program.linenumbers.size()));
    program.linenumbers.push_back(number);
    advance();
    statements(false);
    if (cur.kind != tok::end) syntaxerror();
  }

  // After the last line: the jumps, RESTOREs and loops that name lines.
  void finish(int& errorline) {
    // Ends a program that runs off its last line, and gives targets "just after" the last
    // statement something to land on, such as the false branch of an IF on the last line.
    emit(opcode::end);
    for (const fixup& f : fixups) {
      auto found = lines.find(int(f.target));
      if (f.target < 0 || found == lines.end()) {
        errorline = f.line;
        fail(basicerrorkind::undefinedline);
      }
      program.code[f.at].a = int(found->second);
    }
    for (const fixup& f : restores) {
      if (f.target >= 0 && lines.find(int(f.target)) == lines.end()) {
        errorline = f.line;
        fail(basicerrorkind::undefinedline);
      }
      std::size_t item = 0;
      while (item < program.data.size() && program.data[item].line < f.target) ++item;
      program.code[f.at].a = int(item);
    }
    // The innermost open WHILE is the one reported. Open FORs are not checked here; their b stays
    // -1 for the run to judge.
    if (!whiles.empty()) {
      errorline = whiles.back().line;
      fail(basicerrorkind::whilewithoutwend);
    }
  }

  // Public because loadprogram reports it, and passes it to finish as the errorline to overwrite.
  int currentline = 0;

 private:
  basicprogram& program;
  const std::string* text = nullptr;
  std::size_t pos = 0;
  token cur;
  // From a line number to the index of its line instruction.
  std::map<int, std::size_t> lines;
  std::vector<fixup> fixups, restores;
  std::vector<openloop> fors, whiles;
  // Keys carry the type suffix, so A, A% and A$ are different variables. Arrays have a map of
  // their own, which lets A and A(1) exist side by side.
  std::unordered_map<std::string, int> numbers, strings, arrays;
  int numberdepth = 0, stringdepth = 0, nesting = 0;

  // --- The lexer -----------------------------------------------------------

  void advance() {
    const std::string& s = *text;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    // A fresh token has the kind end, so calling advance() again at the end of the text is
    // harmless and gives end again.
    cur = token{};
    if (pos >= s.size()) return;
    const char c = s[pos];
    if (isdigit(c) || (c == '.' && pos + 1 < s.size() && isdigit(s[pos + 1]))) return lexnumber();
    if (c == '&') return lexradix();
    if (c == '"') {
      const std::size_t close = s.find('"', pos + 1);
      cur.kind = tok::string;
      // A string without its closing quote runs to the end of the line.
      cur.text = s.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
      pos = close == std::string::npos ? s.size() : close + 1;
      return;
    }
    if (isletter(c)) return lexname();
    ++pos;
    cur.kind = tok::symbol;
    cur.symbol = c;
    const char n = pos < s.size() ? s[pos] : 0;
    // Both orders of the two characters are taken, "<=" as well as "=<". The codes 'l', 'g' and
    // 'n' cannot clash with a real symbol, because a letter in the text goes to lexname.
    if ((c == '<' && n == '=') || (c == '=' && n == '<')) cur.symbol = lessequal, ++pos;
    else if ((c == '>' && n == '=') || (c == '=' && n == '>')) cur.symbol = greaterequal, ++pos;
    else if ((c == '<' && n == '>') || (c == '>' && n == '<')) cur.symbol = notequal, ++pos;
    else if (std::string_view("+-*/\\^=<>(),;:?'").find(c) == std::string_view::npos) syntaxerror();
  }

  void lexnumber() {
    const std::string& s = *text;
    std::string digits;
    bool integral = true;
    while (pos < s.size() && isdigit(s[pos])) digits += s[pos++];
    if (pos < s.size() && s[pos] == '.') {
      integral = false;
      digits += s[pos++];
      while (pos < s.size() && isdigit(s[pos])) digits += s[pos++];
    }
    // The exponent is taken only if a digit follows it, perhaps after a sign. In "10ELSE 20" the E
    // is left in place, and lexname then reads ELSE. D is stored as "e", the form from_chars
    // understands.
    if (pos < s.size() && (upper(s[pos]) == 'E' || upper(s[pos]) == 'D')) {
      std::size_t at = pos + 1;
      std::string exponent = "e";
      if (at < s.size() && (s[at] == '+' || s[at] == '-')) exponent += s[at++];
      if (at < s.size() && isdigit(s[at])) {
        while (at < s.size() && isdigit(s[at])) exponent += s[at++];
        digits += exponent;
        integral = false;
        pos = at;
      }
    }
    // A type suffix on a constant is passed over; values are doubles whatever it says.
    if (pos < s.size() && (s[pos] == '!' || s[pos] == '#' || s[pos] == '%')) ++pos;
    if (digits == ".") syntaxerror();
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::result_out_of_range) value = HUGE_VAL;
    else if (error != std::errc() || end != digits.data() + digits.size()) syntaxerror();
    cur.kind = tok::number;
    cur.number = value;
    cur.integral = integral;
  }

  // &H1F and &O17 (or &17): hexadecimal and octal 16-bit constants.
  void lexradix() {
    const std::string& s = *text;
    ++pos;
    int base = 8;
    if (pos < s.size() && upper(s[pos]) == 'H') base = 16, ++pos;
    else if (pos < s.size() && upper(s[pos]) == 'O') ++pos;
    long value = 0;
    std::size_t count = 0;
    for (; pos < s.size(); ++pos, ++count) {
      const char c = upper(s[pos]);
      // 99 stands for "no digit" and is above either base, so the test below ends the constant
      // there. In &O18 the 8 ends it too, leaving the value 1.
      const int d = isdigit(c) ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
      if (d >= base) break;
      value = value * base + d;
      // Tested after each digit, so value cannot outgrow a long however many digits follow.
      if (value > 0xFFFF) fail(basicerrorkind::overflow);
    }
    if (count == 0) syntaxerror();
    cur.kind = tok::number;
    // The upper half wraps to negative, as in a signed 16-bit integer: &HFFFF is 65535 - 65536 =
    // -1 and &H8000 is -32768. integral stays false, so jumpline refuses such a constant as a line
    // number.
    cur.number = value > 0x7FFF ? double(value - 0x10000) : double(value);
  }

  void lexname() {
    const std::string& s = *text;
    std::string name;
    while (pos < s.size() && (isletter(s[pos]) || isdigit(s[pos]) || s[pos] == '.')) name += upper(s[pos++]);
    char suffix = 0;
    if (pos < s.size() && (s[pos] == '$' || s[pos] == '%' || s[pos] == '!' || s[pos] == '#')) suffix = s[pos];
    if (suffix == '$') {
      // The string functions are in the table with their "$". Without it, LEFT is an ordinary
      // variable name; a "$" name not in the table, such as A$, goes on below.
      auto f = functions().find(name + "$");
      if (f != functions().end()) {
        ++pos;
        cur.kind = tok::function;
        cur.function = f->second;
        return;
      }
    }
    if (suffix == 0) {
      // Looked up as a whole word: "PRINTA" is a variable, not PRINT followed by A. A name with a
      // suffix skips this test, so PRINT% is a variable as well.
      auto k = keywords().find(name);
      if (k != keywords().end()) {
        cur.kind = tok::keyword;
        cur.key = k->second;
        return;
      }
      auto f = functions().find(name);
      if (f != functions().end()) {
        cur.kind = tok::function;
        cur.function = f->second;
        return;
      }
    }
    if (name.size() > 40) syntaxerror();
    if (suffix) ++pos;
    // A and A! are one variable, as in GW-BASIC.
    if (suffix && suffix != '!') name += suffix;
    cur.kind = tok::name;
    cur.text = std::move(name);
  }

  bool issymbol(char c) const { return cur.kind == tok::symbol && cur.symbol == c; }
  bool iskeyword(kw k) const { return cur.kind == tok::keyword && cur.key == k; }
  void expect(char c) {
    if (!issymbol(c)) syntaxerror();
    advance();
  }
  // Looks without consuming: ELSE and the apostrophe are left for statements() to deal with.
  bool statementends() const { return cur.kind == tok::end || issymbol(':') || iskeyword(kw::else_) || issymbol('\''); }

  // --- Emitting ------------------------------------------------------------

  std::size_t emit(opcode code, int a = 0, int b = 0, double x = 0) {
    program.code.push_back(instruction{code, a, b, x});
    // An index and not a reference, because the vector may move its elements when it grows; later
    // patches go through program.code[index].
    return program.code.size() - 1;
  }
  void pushed(vt type) {
    // Counts one value more and refuses the program when the 257th number or the 65th string would
    // be on its stack.
    if (type == vt::number ? ++numberdepth > numberstackdepth : ++stringdepth > stringstackdepth)
      fail(basicerrorkind::outofmemory);
  }
  // Emits nothing; it records that an instruction takes the values. Each emitted instruction needs
  // its matching pushed and popped calls, or the limits would drift over the rest of the program.
  void popped(vt type, int count = 1) { (type == vt::number ? numberdepth : stringdepth) -= count; }
  // A type mismatch is an error when the statement runs, as in GW-BASIC.
  void mismatch() { emit(opcode::error, int(basicerrorkind::typemismatch)); }
  void require(vt have, vt want) {
    // Compiling goes on after the mismatch, so a faulty statement that is never reached does not
    // stop the program from loading.
    if (have != want) mismatch();
  }

  int jumpline() {
    // 65529 is also the highest line number loadprogram accepts. A constant with a point or an
    // exponent is refused even if its value is whole.
    if (cur.kind != tok::number || !cur.integral || cur.number > 65529) syntaxerror();
    const int target = int(cur.number);
    advance();
    return target;
  }
  // The target line may not have been compiled yet, so a holds -1 until finish puts the
  // instruction's index there.
  void emitjump(opcode code, int target) { fixups.push_back({emit(code, -1), target, currentline}); }

  static vt typeofname(const std::string& name) { return !name.empty() && name.back() == '$' ? vt::string : vt::number; }
  static bool isinteger(const std::string& name) { return !name.empty() && name.back() == '%'; }

  // Gives a variable its slot at first sight. Numbers and strings are counted separately, so a
  // numeric and a string variable can both have slot 0; the instruction tells which is meant.
  int slot(const std::string& name) {
    const bool str = typeofname(name) == vt::string;
    auto& map = str ? strings : numbers;
    auto found = map.find(name);
    if (found != map.end()) return found->second;
    const int s = str ? program.stringcount++ : program.numbercount++;
    // One entry for each numeric slot, in slot order, so integerslots can be indexed by slot.
    if (!str) program.integerslots.push_back(isinteger(name));
    map.emplace(name, s);
    return s;
  }
  int array(const std::string& name) {
    auto found = arrays.find(name);
    if (found != arrays.end()) return found->second;
    program.arrays.push_back({typeofname(name) == vt::string, isinteger(name)});
    const int a = int(program.arrays.size()) - 1;
    arrays.emplace(name, a);
    return a;
  }

  // Subscripts in parentheses onto the number stack; their count.
  int subscripts() {
    expect('(');
    int count = 0;
    for (;;) {
      require(expression(), vt::number);
      ++count;
      if (issymbol(',')) {
        advance();
        continue;
      }
      expect(')');
      break;
    }
    if (count > 8) syntaxerror();
    // Only the count is lowered: at run time the values stay on the stack until the load, store or
    // DIM instruction that follows takes them.
    popped(vt::number, count);
    return count;
  }

  // A variable or array element to be stored into: subscripts compiled now,
  // the store emitted by store() after the value.
  struct target {
    std::string name;
    int index = 0;      // slot or array
    int subscripts = -1;  // -1: a plain variable
  };
  target lvalue() {
    if (cur.kind != tok::name) syntaxerror();
    target t;
    t.name = cur.text;
    advance();
    if (issymbol('(')) {
      t.index = array(t.name);
      t.subscripts = subscripts();
      // Undoes the lowering done by subscripts(). No limit check is needed, since pushed() already
      // passed this depth while the subscripts were compiled.
      numberdepth += t.subscripts;  // they stay on the stack until the store
    } else {
      t.index = slot(t.name);
    }
    return t;
  }
  // The value lies on top with the subscripts beneath it. A%(2,3)=7 pushes 2, 3 and 7, then emits
  // storeintegerarray with the array in a and 2 in b.
  void store(const target& t, vt value) {
    const vt type = typeofname(t.name);
    require(value, type);
    const bool integer = isinteger(t.name);
    if (t.subscripts < 0) {
      emit(type == vt::string ? opcode::storestring : integer ? opcode::storeinteger : opcode::storenumber, t.index);
    } else {
      emit(type == vt::string ? opcode::storestringarray
                              : integer ? opcode::storeintegerarray : opcode::storenumberarray,
           t.index, t.subscripts);
      numberdepth -= t.subscripts;
    }
    popped(value);
  }

  // --- Expressions, from the loosest operator to the tightest -------------

  vt expression() {
    // Counts parentheses, subscripts and function arguments, which all come back here, and so
    // bounds the recursion. The counter is not restored on a failure, because that ends the load.
    if (++nesting > maxnesting) fail(basicerrorkind::outofmemory);
    const vt type = binary(0);
    --nesting;
    return type;
  }

  // The binary operators by level; 5 is NOT's, 6 the comparisons'.
  static int level(const token& t, opcode& code) {
    // A higher level binds tighter; -1 means the token is no binary operator and ends the
    // expression.
    if (t.kind == tok::keyword) switch (t.key) {
        case kw::imp: code = opcode::impop; return 0;
        case kw::eqv: code = opcode::eqvop; return 1;
        case kw::xor_: code = opcode::xorop; return 2;
        case kw::or_: code = opcode::orop; return 3;
        case kw::and_: code = opcode::andop; return 4;
        case kw::mod: code = opcode::modulo; return 8;
        default: return -1;
      }
    if (t.kind != tok::symbol) return -1;
    switch (t.symbol) {
      case '=': code = opcode::equal; return 6;
      case notequal: code = opcode::notequal; return 6;
      case '<': code = opcode::less; return 6;
      case '>': code = opcode::greater; return 6;
      case lessequal: code = opcode::lessequal; return 6;
      case greaterequal: code = opcode::greaterequal; return 6;
      case '+': code = opcode::add; return 7;
      case '-': code = opcode::subtract; return 7;
      case '\\': code = opcode::intdivide; return 9;
      case '*': code = opcode::multiply; return 10;
      case '/': code = opcode::divide; return 10;
      default: return -1;
    }
  }

  static opcode stringcomparison(opcode code) {
    switch (code) {
      case opcode::equal: return opcode::sequal;
      case opcode::notequal: return opcode::snotequal;
      case opcode::less: return opcode::sless;
      case opcode::greater: return opcode::sgreater;
      case opcode::lessequal: return opcode::slessequal;
      // Stands for greaterequal: binary() calls this only for the six comparisons, and the other
      // five are listed.
      default: return opcode::sgreaterequal;
    }
  }

  // Precedence climbing: takes operators of at least the given level and leaves looser ones to the
  // caller. In 2+3*4 the right side of + is binary(8), which takes 3*4 whole because * has level
  // 10, so the order emitted is 2, 3, 4, multiply, add.
  vt binary(int minimum) {
    vt left;
    if (minimum <= 5 && iskeyword(kw::not_)) {
      advance();
      if (++nesting > maxnesting) fail(basicerrorkind::outofmemory);
      // The operand includes comparisons but not AND or OR: NOT A=B is NOT (A=B), while NOT A AND
      // B is (NOT A) AND B.
      require(binary(6), vt::number);
      --nesting;
      emit(opcode::notop);
      left = vt::number;
    } else {
      left = minimum <= 11 ? unary() : power();
    }
    for (;;) {
      opcode code{};
      const int l = level(cur, code);
      if (l < 0 || l < minimum) return left;
      advance();
      // One level up makes equal operators group from the left: in 8-3-2 the right side of the
      // first minus stops at 3, giving (8-3)-2 = 3.
      const vt right = binary(l + 1);  // binary(5) and looser take a NOT: A AND NOT B
      if (left == vt::string && right == vt::string && (l == 6 || code == opcode::add)) {
        emit(l == 6 ? stringcomparison(code) : opcode::concat);
        // A comparison uses up both strings and leaves a number; a concatenation turns two strings
        // into one.
        popped(vt::string, l == 6 ? 2 : 1);
        if (l == 6) pushed(vt::number);
        left = l == 6 ? vt::number : vt::string;
        continue;
      }
      if (left != vt::number || right != vt::number) mismatch();
      emit(code);
      if (left == vt::number && right == vt::number) popped(vt::number);
      left = vt::number;
    }
  }

  // Unary minus binds looser than ^ and tighter than * and /.
  vt unary() {
    if (issymbol('-') || issymbol('+')) {
      const bool minus = issymbol('-');
      advance();
      if (++nesting > maxnesting) fail(basicerrorkind::outofmemory);
      // The sign applies to a whole power: -2^2 emits 2, 2, power, negate and gives -4. A run of
      // signs comes back here once per sign, hence the nesting count above.
      const vt type = unary();
      --nesting;
      require(type, vt::number);
      if (minus) emit(opcode::negate);
      return vt::number;
    }
    return power();
  }

  vt power() {
    const vt left = atom();
    if (!issymbol('^')) return left;
    vt result = left;
    // Powers group from the left: 2^3^2 is (2^3)^2 = 64. A signed exponent is read by unary(),
    // which takes any further ^ with it, so 2^-1^2 is 2^(-(1^2)).
    while (issymbol('^')) {
      advance();
      // The exponent may carry its own sign: 2^-1.
      const vt right = issymbol('-') || issymbol('+') ? unary() : atom();
      if (result != vt::number || right != vt::number) mismatch();
      emit(opcode::power);
      popped(vt::number);
      result = vt::number;
    }
    return result;
  }

  vt atom() {
    switch (cur.kind) {
      case tok::number:
        // A constant too large for a double, such as 1E999, is infinite here and becomes an
        // overflow when the statement runs. The push still follows, so the stack counts stay
        // right.
        if (!std::isfinite(cur.number)) emit(opcode::error, int(basicerrorkind::overflow));
        emit(opcode::pushnumber, 0, 0, cur.number);
        advance();
        pushed(vt::number);
        return vt::number;
      case tok::string:
        if (cur.text.size() > 255) fail(basicerrorkind::stringtoolong);
        emit(opcode::pushstring, int(program.strings.size()));
        program.strings.push_back(cur.text);
        advance();
        pushed(vt::string);
        return vt::string;
      case tok::name: {
        // Copied because advance() clears cur.
        const std::string name = cur.text;
        const vt type = typeofname(name);
        advance();
        if (issymbol('(')) {
          const int a = array(name);
          const int count = subscripts();
          emit(type == vt::string ? opcode::loadstringarray : opcode::loadnumberarray, a, count);
        } else {
          emit(type == vt::string ? opcode::loadstring : opcode::loadnumber, slot(name));
        }
        pushed(type);
        return type;
      }
      case tok::function: return function();
      case tok::symbol:
        if (issymbol('(')) {
          advance();
          const vt type = expression();
          expect(')');
          return type;
        }
        syntaxerror();
      default: syntaxerror();
    }
  }

  // A function's arguments of the given types, in parentheses.
  void arguments(std::initializer_list<vt> types) {
    expect('(');
    bool first = true;
    for (vt t : types) {
      if (!first) expect(',');
      first = false;
      require(expression(), t);
    }
    expect(')');
    // Done after the last argument, not one by one, since all of them are on the stacks together
    // until the function takes them.
    for (vt t : types) popped(t);
  }

  vt function() {
    basicfunction f = cur.function;
    advance();
    using bf = basicfunction;
    const vt N = vt::number, S = vt::string;
    vt result = N;
    switch (f) {
      case bf::inkey: result = S; break;
      case bf::rnd:
        // RND without parentheses is the other form, and takes nothing from the stack.
        if (issymbol('(')) arguments({N});
        else f = bf::rndnoarg;
        break;
      case bf::len: case bf::asc: case bf::val: arguments({S}); break;
      case bf::left: case bf::right: arguments({S, N}); result = S; break;
      case bf::chr: case bf::str: case bf::space: arguments({N}); result = S; break;
      case bf::mid2: {
        expect('(');
        require(expression(), S);
        expect(',');
        require(expression(), N);
        if (issymbol(',')) {
          advance();
          require(expression(), N);
          f = bf::mid3;
          popped(N);
        }
        expect(')');
        popped(S), popped(N);
        result = S;
        break;
      }
      case bf::instr2: {
        // INSTR([start,] text, sought)
        expect('(');
        const vt first = expression();
        expect(',');
        // The first argument's type decides: a number is the start position, as in INSTR(3,A$,B$),
        // and two strings have to follow.
        if (first == N) {
          require(expression(), S);
          expect(',');
          require(expression(), S);
          f = bf::instr3;
          popped(N);
        } else {
          require(expression(), S);
        }
        expect(')');
        popped(S, 2);
        break;
      }
      case bf::stringnumber: {
        // STRING$(n, code) or STRING$(n, text)
        expect('(');
        require(expression(), N);
        expect(',');
        // The second argument picks the form after it has been compiled, and the count is lowered
        // on whichever stack it went to.
        if (expression() == S) f = bf::stringstring, popped(S);
        else popped(N);
        expect(')');
        popped(N);
        result = S;
        break;
      }
      // The functions not named above take a single number and give a number.
      default: arguments({N}); break;
    }
    emit(opcode::function, int(f));
    pushed(result);
    return result;
  }

  // --- Statements ----------------------------------------------------------

  // Statements separated by colons, to the end of the line, or within an
  // IF's branch to its ELSE.
  void statements(bool inbranch) {
    for (;;) {
      if (iskeyword(kw::else_)) {
        // The ELSE is left in cur for ifstatement. In nested IFs the innermost is the first to see
        // it, so an ELSE belongs to the nearest IF.
        if (inbranch) return;
        // Moving pos to the end skips the text without splitting it into tokens, so what stands
        // there cannot raise an error.
        pos = text->size();  // an ELSE without its IF: the rest is passed over
        advance();
        return;
      }
      statement();
      if (issymbol(':')) {
        advance();
        continue;
      }
      if (issymbol('\'')) {
        pos = text->size();
        advance();
      }
      if (cur.kind == tok::end || iskeyword(kw::else_)) {
        // Goes round once more so that the test at the top passes over the stray ELSE and the rest
        // of the line.
        if (!inbranch && iskeyword(kw::else_)) continue;
        return;
      }
      syntaxerror();
    }
  }

  void statement() {
    if (issymbol('?')) return printstatement();
    if (issymbol('\'')) {
      // As for REM below, the remark is skipped unread, so it may hold characters the lexer would
      // refuse.
      pos = text->size();
      return advance();
    }
    // An empty statement, as between two colons or in a line with nothing but its number, emits
    // nothing.
    if (cur.kind == tok::end || issymbol(':')) return;
    if (cur.kind == tok::name) return let();
    if (cur.kind != tok::keyword) syntaxerror();
    const kw key = cur.key;
    switch (key) {
      case kw::rem:
        pos = text->size();
        return advance();
      case kw::let: advance(); return let();
      case kw::print: return printstatement();
      case kw::input: return inputstatement();
      case kw::if_: return ifstatement();
      case kw::goto_: advance(); return emitjump(opcode::jump, jumpline());
      case kw::gosub: advance(); return emitjump(opcode::gosub, jumpline());
      case kw::return_: advance(); emit(opcode::returnsub); return;
      case kw::on: return onstatement();
      case kw::for_: return forstatement();
      case kw::next: return nextstatement();
      case kw::while_: {
        advance();
        // Noted before the condition is compiled, because WEND jumps back to this place to work
        // the condition out again.
        const std::size_t condition = program.code.size();
        require(expression(), vt::number);
        popped(vt::number);
        whiles.push_back({emit(opcode::whileloop, -1), int(condition), currentline});
        return;
      }
      case kw::wend: {
        advance();
        if (whiles.empty()) fail(basicerrorkind::wendwithoutwhile);
        const openloop w = whiles.back();
        whiles.pop_back();
        emit(opcode::wend, w.slot);
        // Now the place after the WEND is known, and the WHILE can leave the loop when its
        // condition is zero.
        program.code[w.at].a = int(program.code.size());
        return;
      }
      case kw::dim: return dimstatement();
      case kw::data: return datastatement();
      case kw::read: {
        advance();
        for (;;) {
          const target t = lvalue();
          const vt type = typeofname(t.name);
          // The value goes on top of any subscripts lvalue() has just compiled, in the order
          // store() expects.
          emit(type == vt::string ? opcode::readstring : opcode::readnumber);
          pushed(type);
          store(t, type);
          if (!issymbol(',')) return;
          advance();
        }
      }
      case kw::restore: {
        advance();
        const int target = statementends() ? -1 : jumpline();
        restores.push_back({emit(opcode::restore), target, currentline});
        return;
      }
      case kw::end: advance(); emit(opcode::end); return;
      case kw::stop: advance(); emit(opcode::stop); return;
      case kw::cls: advance(); emit(opcode::cls); return;
      case kw::beep: advance(); emit(opcode::beep); return;
      case kw::click:
        // CLICK n: the notetaker's click n, heard to its end before the
        // program goes on.
        advance();
        require(expression(), vt::number);
        popped(vt::number);
        emit(opcode::click);
        return;
      case kw::randomize:
        advance();
        // The seed is the console's: a number given is read and passed over.
        if (!statementends()) {
          require(expression(), vt::number);
          popped(vt::number);
          // The operand tells the two forms apart: with 1 there is a number on the stack, with 0
          // there is none.
          emit(opcode::randomize, 1);
        } else {
          emit(opcode::randomize, 0);
        }
        return;
      case kw::sound: return soundstatement();
      default: syntaxerror();
    }
  }

  void let() {
    const target t = lvalue();
    expect('=');
    // The target is compiled before the value, so its subscripts lie beneath it. Only the first
    // "=" assigns; in A=B=C the second one is a comparison, and A gets its result.
    store(t, expression());
  }

  // Each item is printed as the console's PRINT prints it: the separator
  // after it (";" right after, "," at the next tab zone, none: end of line)
  // is its mode.
  void printstatement() {
    advance();
    auto separator = [this]() -> int {
      if (issymbol(';')) return advance(), 1;
      if (issymbol(',')) return advance(), 2;
      // Two items side by side without a separator print as if ";" stood between them.
      return statementends() ? 0 : 1;
    };
    auto blank = [this](int mode) {
      // Movement alone is done by printing an empty string with the wanted mode, since the mode
      // belongs to a print instruction.
      emit(opcode::pushstring, int(program.strings.size()));
      program.strings.emplace_back();
      emit(opcode::printstring, mode);
    };
    if (statementends()) return blank(0);
    while (!statementends()) {
      if (issymbol(';') || issymbol(',')) {
        const int mode = separator();
        // A separator with no item before it: an extra ";" does nothing, an extra "," goes one tab
        // zone further. PRINT A,,B prints A in mode 2, an empty string in mode 2, then B in mode
        // 0.
        if (mode == 2) blank(2);
        continue;
      }
      if (iskeyword(kw::tab) || iskeyword(kw::spc)) {
        const bool tab = iskeyword(kw::tab);
        advance();
        expect('(');
        require(expression(), vt::number);
        expect(')');
        popped(vt::number);
        emit(tab ? opcode::printtab : opcode::printspace);
        const int mode = separator();
        // printtab and printspace carry no mode, so a line end or a tab zone after them needs an
        // empty string printed.
        if (mode != 1) blank(mode);
        continue;
      }
      const vt type = expression();
      // The separator is read before the print is emitted, as its mode goes into that instruction.
      // A trailing ";" or "," ends the loop with no line end emitted.
      const int mode = separator();
      emit(type == vt::string ? opcode::printstring : opcode::printnumber, mode);
      popped(type);
    }
  }

  // INPUT ["prompt" (; or ,)] variable, ...: the prompt is printed on a
  // line of its own ("?" after it with ";"); without one the console's
  // INPUT asks with its own "Vlož data".
  void inputstatement() {
    advance();
    if (issymbol(';')) advance();
    bool prompt = false;
    if (cur.kind == tok::string) {
      std::string text = cur.text;
      advance();
      if (issymbol(';')) text += "?";
      else if (!issymbol(',')) syntaxerror();
      advance();
      emit(opcode::pushstring, int(program.strings.size()));
      program.strings.push_back(text);
      emit(opcode::printstring, 0);
      prompt = true;
    }
    for (int mode = prompt ? 0 : 2;; mode = 1) {
      // One input instruction and one store per variable, so a later subscript can use a value
      // entered earlier, as in INPUT N,A(N).
      const target t = lvalue();
      const vt type = typeofname(t.name);
      emit(type == vt::string ? opcode::inputstring : opcode::inputnumber, mode);
      pushed(type);
      store(t, type);
      if (!issymbol(',')) return;
      advance();
    }
  }

  void ifstatement() {
    // An IF in a branch of an IF nests the parse: bounded as an expression is.
    if (++nesting > maxnesting) fail(basicerrorkind::outofmemory);
    advance();
    require(expression(), vt::number);
    popped(vt::number);
    // Targets inside the line are instruction indexes patched right here, not fixups. The layout
    // is condition, jumpifzero, THEN part, and with an ELSE also a jump and the ELSE part.
    const std::size_t iffalse = emit(opcode::jumpifzero);
    branch(kw::then);
    if (iskeyword(kw::else_)) {
      const std::size_t over = emit(opcode::jump);
      // Points past the jump just emitted, to the start of the ELSE part; that jump keeps a
      // finished THEN part from running into it.
      program.code[iffalse].a = int(program.code.size());
      advance();
      branch(kw::else_);
      program.code[over].a = int(program.code.size());
    } else {
      program.code[iffalse].a = int(program.code.size());
    }
    --nesting;
  }

  // THEN or ELSE followed by a line number or statements; IF ... GOTO n.
  void branch(kw word) {
    if (word == kw::then) {
      if (iskeyword(kw::goto_)) {
        advance();
        emitjump(opcode::jump, jumpline());
      } else if (iskeyword(kw::then)) {
        advance();
        if (cur.kind == tok::number) emitjump(opcode::jump, jumpline());
      } else {
        syntaxerror();
      }
    } else if (cur.kind == tok::number) {
      emitjump(opcode::jump, jumpline());
    }
    if (issymbol(':')) advance();
    // The rest of the line belongs to the branch: in IF A THEN B=1: C=2 both assignments depend on
    // A.
    statements(true);
  }

  void onstatement() {
    advance();
    require(expression(), vt::number);
    popped(vt::number);
    opcode code;
    if (iskeyword(kw::goto_)) code = opcode::ongoto;
    else if (iskeyword(kw::gosub)) code = opcode::ongosub;
    else syntaxerror();
    advance();
    // The jumps have to follow directly, as the machine finds its choice among the next a
    // instructions. ON K GOTO 10,20 gives ongoto with a = 2, then a jump to 10 and a jump to 20.
    const std::size_t on = emit(code);
    int count = 0;
    for (;;) {
      emitjump(opcode::jump, jumpline());
      ++count;
      if (!issymbol(',')) break;
      advance();
    }
    program.code[on].a = count;
  }

  void forstatement() {
    advance();
    if (cur.kind != tok::name || typeofname(cur.text) != vt::number) syntaxerror();
    const target t = lvalue();
    if (t.subscripts >= 0) syntaxerror();
    expect('=');
    // The start is stored before the limit is worked out, so in FOR I=1 TO I+5 the limit is 6.
    store(t, expression());
    if (!iskeyword(kw::to)) syntaxerror();
    advance();
    require(expression(), vt::number);
    if (iskeyword(kw::step)) {
      advance();
      require(expression(), vt::number);
    } else {
      // A missing STEP is pushed as 1, so forloop finds a limit and a step on the stack in either
      // case.
      emit(opcode::pushnumber, 0, 0, 1);
      pushed(vt::number);
    }
    popped(vt::number, 2);
    fors.push_back({emit(opcode::forloop, t.index, -1), t.index, currentline});
  }

  // Each NEXT closes its FOR for the FOR's zero-trip jump; a FOR with no
  // NEXT after it in the text fails only if it is skipped.
  void nextstatement() {
    advance();
    auto close = [this](int slot) {
      const std::size_t at = emit(opcode::next, slot);
      // Searches from the innermost open FOR outwards; slot -1 takes the first one it meets. If no
      // FOR matches, nothing is patched and the load goes on.
      for (std::size_t i = fors.size(); i-- > 0;) {
        if (slot >= 0 && fors[i].slot != slot) continue;
        for (std::size_t j = i; j < fors.size(); ++j) program.code[fors[j].at].b = int(at + 1);
        fors.resize(i);
        break;
      }
    };
    if (statementends()) return close(-1);
    for (;;) {
      if (cur.kind != tok::name || typeofname(cur.text) != vt::number) syntaxerror();
      close(slot(cur.text));
      advance();
      if (!issymbol(',')) return;
      advance();
    }
  }

  void dimstatement() {
    advance();
    for (;;) {
      if (cur.kind != tok::name) syntaxerror();
      const int a = array(cur.text);
      advance();
      // The bounds are ordinary expressions, worked out when the DIM runs.
      const int count = subscripts();
      emit(opcode::dim, a, count);
      if (!issymbol(',')) return;
      advance();
    }
  }

  // DATA items up to the end of the line or a colon outside quotes; each
  // unquoted item without its outer blanks.
  void datastatement() {
    // Reads the raw text from pos, which still stands just after the word DATA. The caller must
    // not call advance() first, or the start of the first item would be lost. No instruction is
    // emitted; the items go to program.data.
    const std::string& s = *text;
    for (;;) {
      while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
      dataitem item;
      item.line = currentline;
      if (pos < s.size() && s[pos] == '"') {
        // Between quotes commas and colons are part of the item; anything between the closing
        // quote and the next comma or colon is passed over.
        const std::size_t close = s.find('"', pos + 1);
        item.quoted = true;
        item.text = s.substr(pos + 1, close == std::string::npos ? std::string::npos : close - pos - 1);
        pos = close == std::string::npos ? s.size() : close + 1;
        while (pos < s.size() && s[pos] != ',' && s[pos] != ':') ++pos;
      } else {
        const std::size_t start = pos;
        while (pos < s.size() && s[pos] != ',' && s[pos] != ':') ++pos;
        // An item may be empty: DATA 1,,2 gives three, the middle one without text.
        item.text = s.substr(start, pos - start);
        while (!item.text.empty() && (item.text.back() == ' ' || item.text.back() == '\t')) item.text.pop_back();
      }
      if (item.text.size() > 255) fail(basicerrorkind::stringtoolong);
      program.data.push_back(std::move(item));
      if (pos < s.size() && s[pos] == ',') {
        ++pos;
        continue;
      }
      break;
    }
    advance();
  }

  // SOUND tone[;tone...], duration[, wave set]: tones sounding together for
  // a duration in milliseconds, as the console's SOUND takes them.
  void soundstatement() {
    advance();
    int tones = 0;
    for (;;) {
      require(expression(), vt::number);
      ++tones;
      if (!issymbol(';')) break;
      advance();
    }
    // The tones stay on the stack together, and their count goes into the instruction.
    if (tones > 4) syntaxerror();
    expect(',');
    require(expression(), vt::number);
    if (issymbol(',')) {
      advance();
      require(expression(), vt::number);
    } else {
      // Without a third part the wave set is 1. SOUND 440;550,200 pushes 440, 550, 200 and 1, and
      // emits sound with a = 2.
      emit(opcode::pushnumber, 0, 0, 1);
      pushed(vt::number);
    }
    popped(vt::number, tones + 2);
    emit(opcode::sound, tones);
  }
};

// Valid UTF-8 with at least one character beyond ASCII is taken for UTF-8;
// anything else is Windows-1250 already.
bool isutf8(const std::string& s) {
  bool beyondascii = false;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // n is how many continuation bytes the lead byte announces; 9 marks a byte that cannot start a
    // character.
    std::size_t n = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    // 0xC0 and 0xC1 would encode plain ASCII in two bytes, which UTF-8 forbids. The last test
    // refuses a sequence cut off by the end of the text; for n = 0 it cannot be true.
    if (n == 9 || (n == 1 && c < 0xC2) || i + n >= s.size() + (n ? 0 : 1)) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    if (n) beyondascii = true;
    i += n + 1;
  }
  // Pure ASCII gives false, which costs nothing: its bytes are the same in both encodings.
  return beyondascii;
}

}  // namespace

bool loadprogram(const std::string& source, basicerror& error) {
  // The old program goes before anything is checked, so after a failed load there is none, not the
  // previous one.
  basicstate.program = basicprogram{};
  basicstate.loaded = false;
  error = basicerror{};
  if (source.size() > basicstate.limits.sourcebytes) {
    error.kind = basicerrorkind::outofmemory;
    return false;
  }
  // The UTF-8 byte order mark has to go, or the first line would not begin with its number.
  std::string text = source.compare(0, 3, "\xEF\xBB\xBF") == 0 ? source.substr(3) : source;
  if (isutf8(text)) text = utf8tocp1250(text);

  // The lines by number; a later line of the same number replaces an
  // earlier one, as when it is typed again.
  std::map<int, std::string> lines;
  // The number of the last good line, reported when the next one has none; 0 if that happens
  // before any.
  int previous = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size() || line[at] == 0x1A) continue;  // blank, or the old end-of-file mark
    long number = 0;
    std::size_t digits = 0;
    // Stops after six digits, so number stays at or below 999999; a seventh digit is still at the
    // position and is refused by the test below.
    for (; at < line.size() && isdigit(line[at]) && digits < 6; ++at, ++digits) number = number * 10 + (line[at] - '0');
    if (digits == 0 || number > 65529 || (at < line.size() && isdigit(line[at]))) {
      // A line without its number cannot be jumped to or run.
      error = {basicerrorkind::syntax, previous};
      return false;
    }
    previous = int(number);
    // A line with just a number is kept as an empty line: it replaces an earlier one of that
    // number and can be jumped to.
    lines[int(number)] = line.substr(at);
  }

  compiler c(basicstate.program);
  try {
    // The map hands the lines over in ascending order, whatever their order in the source, as the
    // compiler needs them.
    for (const auto& [number, body] : lines) c.compileline(number, body);
    c.finish(c.currentline);
  } catch (const loadfault& f) {
    // Drops the half-built program, so instructions whose targets were not filled in cannot
    // remain.
    basicstate.program = basicprogram{};
    error = {f.kind, c.currentline};
    return false;
  }
  basicstate.loaded = true;
  return true;
}
