#!/usr/bin/env python3
"""ownership.py <src folder>: each module alone assigns its own state.

A module's shared state is the instance its header declares with
`extern <Type> <name>;`; the module is the header's folder under src/. A
source file in another folder that assigns such an instance or one of its
members is named with its file and line:

    x = ...            x.member = ...   (also += -= |= ... and [i] = ...)
    ++x.member         x.member++       x.member.clear() / push_back(...) ...
    x.member->stop()   and the other mutating calls listed in MUTATORS

Upward calls are seams: a module's `seams.h` declares hooks that the
modules above it set, so the instances declared there may be assigned from
any folder (that header says why each one exists).

Limits, since this reads source text and does not compile it: it sees the
instance by its own name only (a reference or pointer bound to it elsewhere,
`auto& s = soundstate; s.x = 1;`, passes unseen); passing a member to a
function that takes a non-const reference is not seen; a mutating call is
known by its name alone (a const method of the same name is reported too);
comments and string literals are skipped only where a line comment starts.
"""
import pathlib
import re
import sys

MUTATORS = (
    "clear|push_back|pop_back|emplace_back|push_front|pop_front|append|insert|erase|"
    "reset|fill|assign|resize|swap|emplace|replace|remove|stop|start|setInterval|"
    "setSingleShot|setValue|set|store|exchange|fetch_add|fetch_sub"
)
EXTERN = re.compile(r"^\s*extern\s+(?!\"C\")(.+?)[\s*&]*\b(\w+)\s*;")
ASSIGNOP = r"(?:[-+*/%|&^]|<<|>>)?=(?!=)"


def instances(src):
    owners = {}
    for header in sorted(src.rglob("*.h")):
        if header.name == "seams.h":
            continue
        module = header.relative_to(src).parts[0]
        for line in header.read_text(encoding="utf-8", errors="replace").splitlines():
            m = EXTERN.match(line)
            if m:
                owners[m.group(2)] = module
    return owners


def writes(name):
    # The instance, then any chain of members, subscripts and arrows.
    chain = r"((?:\s*(?:\.|->)\s*\w+|\s*\[[^\]]*\])*)"
    head = r"(?<![\w.>:])" + re.escape(name) + r"\b"
    return [
        re.compile(head + chain + r"\s*" + ASSIGNOP),
        re.compile(head + chain + r"\s*(?:\+\+|--)"),
        re.compile(r"(?:\+\+|--)\s*" + head + chain),
        re.compile(head + chain + r"\s*(?:\.|->)\s*(?:" + MUTATORS + r")\s*\("),
    ]


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src").resolve()
    owners = instances(src)
    patterns = {name: writes(name) for name in owners}
    faults = []
    files = sorted(list(src.rglob("*.cpp")) + list(src.rglob("*.h")))
    for path in files:
        module = path.relative_to(src).parts[0]
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            code = line.split("//", 1)[0]
            if EXTERN.match(code):
                continue
            for name, owner in owners.items():
                if owner == module or name not in code:
                    continue
                if any(p.search(code) for p in patterns[name]):
                    faults.append(f"src/{path.relative_to(src)}:{number}: {module} writes {owner}'s {name}: {line.strip()}")
    if faults:
        print(f"{len(faults)} writes into another module's state:")
        print("\n".join(faults))
        return 1
    print(f"state ownership: {len(owners)} module state instances, {len(files)} files, each written by its owner only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
