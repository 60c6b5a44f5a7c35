// The compact form a program is parsed into: one array of instructions for
// a stack machine, with every jump resolved to an instruction's place and
// every variable to a slot, so that running it looks nothing up by name.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

enum class opcode : std::uint8_t {
  // A program line begins; a names its entry in basicprogram::lines.
  line,
  // Values onto the stacks. a: the slot, array or constant.
  pushnumber,   // x
  pushstring,   // strings[a]
  loadnumber,
  loadstring,
  loadnumberarray,  // b subscripts on the number stack
  loadstringarray,
  // Stores the top value into a variable; the arrays take b subscripts
  // from above the value.
  storenumber,
  storeinteger,  // a % variable: rounded, 16 bits
  storestring,
  storenumberarray,
  storeintegerarray,
  storestringarray,
  // Operators on numbers.
  add, subtract, multiply, divide, intdivide, modulo, power, negate,
  equal, notequal, less, greater, lessequal, greaterequal,
  andop, orop, xorop, eqvop, impop, notop,
  // Operators on strings; comparisons leave a number.
  concat,
  sequal, snotequal, sless, sgreater, slessequal, sgreaterequal,
  // A built-in function, a its basicfunction.
  function,
  // PRINT of the top value: a is 0 (end the line), 1 (right after) or 2 (at
  // the next tab zone), the console's separator modes.
  printnumber,
  printstring,
  printtab,     // TAB(n): blanks to column n
  printspace,   // SPC(n): n blanks
  // INPUT and READ push the value for a store that follows. a: the
  // console's INPUT mode (0 first without prompt, 2 first with it, 1 next).
  inputnumber,
  inputstring,
  readnumber,
  readstring,
  restore,      // a: the data item to read next
  // Control. a: the target instruction.
  jump,
  jumpifzero,   // pops a number
  gosub,
  ongoto,       // a: the count of jump instructions that follow, the targets
  ongosub,
  returnsub,
  forloop,      // a: the loop variable's slot, b: the instruction after its NEXT (-1 none)
  next,         // a: the slot, -1 for the innermost loop
  whileloop,    // pops the condition; a: after the WEND
  wend,         // a: the WHILE's condition
  dim,          // a: the array, b: subscripts on the number stack
  // Statements of the console.
  cls,
  beep,
  click,        // pops the click's number
  sound,        // a: the count of tones under the duration and wave set
  randomize,
  end,
  stop,
  // Ends the run with the error a (basicerrorkind), found at load in a
  // statement that runs later: a type mismatch is GW-BASIC's error at run.
  error,
};

enum class basicfunction : std::uint8_t {
  abs_, int_, fix, sgn, sqr, sin_, cos_, tan_, atn, exp_, log_, cint, rnd, rndnoarg, peek,
  len, asc, val, instr2, instr3,
  left, right, mid2, mid3, chr, str, space, stringnumber, stringstring, inkey,
};

struct instruction {
  opcode code = opcode::end;
  std::int32_t a = 0;
  std::int32_t b = 0;
  double x = 0;
};

struct dataitem {
  std::string text;
  bool quoted = false;
  int line = 0;
};

struct arrayinfo {
  bool isstring = false;
  bool isinteger = false;
};

struct basicprogram {
  std::vector<instruction> code;
  std::vector<std::string> strings;
  std::vector<dataitem> data;
  // By line entry: the line's number and the first data item at or after it
  // (for RESTORE).
  std::vector<int> linenumbers;
  int numbercount = 0;
  int stringcount = 0;
  std::vector<bool> integerslots;
  std::vector<arrayinfo> arrays;
};
