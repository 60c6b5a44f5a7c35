#!/usr/bin/env python3
"""The ownership check on a small source tree of three modules: every kind
of write into another module's state is named, reads and the owner's own
writes are not, and a hook is set only by the module its seam names."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("ownership.py")

FILES = {
    "low/low.h": """
#include <array>
#include <string>
struct engine {
  void stop();
  int level() const;
};
struct lowstatetype {
  int count = 0;
  std::array<int, 3> table;
  std::string prefix;
  engine* voice = nullptr;
  void reset();
};
extern lowstatetype lowstate;
void filltable(std::array<int, 3>& table);
std::string translate(const std::string& text, std::string& prefix);
int look(const std::string& text);
""",
    "low/seams.h": """
#include <functional>
// Told of a change.
// Set by: high
extern std::function<void()> lowchanged;
// A hook without its setter.
extern std::function<void()> orphan;
""",
    "low/low.cpp": """
void lowstatetype::reset() { count = 0; lowchanged = nullptr; filltable(lowstate.table); }
""",
    "mid/mid.cpp": """
void one() { lowstate.count = 2; }
void two() { ++lowstate.count; }
void three() { lowstate.voice->stop(); }
void four() { filltable(lowstate.table); }
void five() { std::string t = translate("a", lowstate.prefix); }
void six() { lowchanged = [] {}; }
int reads() { return lowstate.count + lowstate.voice->level() + look(lowstate.prefix) + int(lowstate.table.size()); }
void copies() { std::string p = lowstate.prefix; translate("a", p); }
""",
    "high/high.cpp": """
void sethook() { lowchanged = [] {}; }
""",
}

EXPECTED = [
    "mid/mid.cpp:2: mid writes low's lowstate",
    "mid/mid.cpp:3: mid writes low's lowstate",
    "mid/mid.cpp:4: mid calls stop() on low's lowstate",
    "mid/mid.cpp:5: mid hands filltable() as an output parameter low's lowstate",
    "mid/mid.cpp:6: mid hands translate() as an output parameter low's lowstate",
    "mid/mid.cpp:7: mid writes low's lowchanged",
    "low/seams.h: the hook orphan names no module that sets it",
]


def main():
    with tempfile.TemporaryDirectory() as root:
        src = pathlib.Path(root) / "src"
        for name, text in FILES.items():
            (src / name).parent.mkdir(parents=True, exist_ok=True)
            (src / name).write_text(text)
        run = subprocess.run([sys.executable, str(CHECK), str(src)], capture_output=True, text=True)
    out = run.stdout
    assert run.returncode == 1, out
    missing = [e for e in EXPECTED if e not in out]
    assert not missing, f"not named: {missing}\n{out}"
    named = [line for line in out.splitlines()[1:]]
    assert len(named) == len(EXPECTED), f"named beyond the writes: {out}"
    print(f"1 passed, 0 failed ({len(EXPECTED)} findings named, reads left alone)")


if __name__ == "__main__":
    main()
