#!/usr/bin/env python3
"""ownership.py <src folder>: each module alone writes its own state.

A module's shared state is the instance its header declares with
`extern <Type> <name>;`; the module is the header's folder under src/. A
source file in another folder that writes such an instance is named with
its file and line. A write is any of:

    x = ...            x.member = ...   (also += -= |= ... and [i] = ...)
    ++x.member         x.member++
    x.member.method(...)  x.member->method(...)   a call of a method that is
                       not known to leave its object alone (READONLY, and
                       every method the headers under src/ declare const),
                       through members and pointers alike
    f(..., x.member, ...)  where f's header declares that parameter a
                       non-const reference or pointer (an output parameter)

Upward calls are seams: a module's `seams.h` declares hooks that a module
above it sets. Each hook's comment names that module in a line
`Set by: <module>`; the hook may be written by it and by the declaring
module (its reset) only. A seam without that line is a finding itself.

A write that stays on purpose is listed in ALLOWED with its reason: the
check names an entry that no longer matches anything, so the list does not
outlive the code.

Limits, since this reads source text and does not compile it: it sees the
instance by its own name only (a reference or pointer bound to it elsewhere,
`auto& s = soundstate; s.x = 1;`, passes unseen, as does a pointer a verb
returns: such verbs return const pointers); an output parameter is seen
only when the call and its arguments stand on one line and the function is
declared in a header under src/ (a member function's parameters are not
looked at); a method is known by its name alone, so a const method of a
name that is also non-const somewhere counts as writing; comments and
string literals are skipped only where a line comment starts.
"""
import pathlib
import re
import sys

EXTERN = re.compile(r"^\s*extern\s+(?!\"C\")(.+?)[\s*&]*\b(\w+)\s*;")
ASSIGNOP = r"(?:[-+*/%|&^]|<<|>>)?=(?!=)"
SETBY = re.compile(r"//.*\bSet by:\s*(\w+)")

# Methods of the standard library and Qt that leave their object as it is,
# beside those the headers under src/ declare const.
READONLY = {
    "size", "empty", "length", "begin", "end", "cbegin", "cend", "rbegin", "rend", "find", "rfind",
    "count", "contains", "at", "front", "back", "substr", "c_str", "data", "compare", "starts_with",
    "ends_with", "get", "has_value", "value", "value_or", "load", "isActive", "isVisible",
    "isEnabled", "isChecked", "interval", "text", "toStdString", "objectName", "windowHandle",
    "isActiveWindow", "hasFocus", "currentRow", "item", "toPlainText", "cursorPosition", "first",
    "last", "key", "what",
}

# Writes into another module's state that stay, each with its reason:
# (file under src/, the instance, the text the line holds) -> reason.
#
# Not hooks, and so not seams: an object's own callbacks set by the module
# that holds the object in its state. Speech creates its voice engine and
# its system voice and keeps them in speechstate; it registers its sink
# (voicenotifysink) with the engine and sets the system voice's startstream
# and endstream on the object it owns, so each is a write into speech's own
# state, which this check sees as such. screenreaderstate.changed is set by
# no module (the watch's test listens through it).
ALLOWED = {
}


def modules_of(src):
    return sorted(p.name for p in src.iterdir() if p.is_dir())


def instances(src):
    """{name: (module, setter or None, is_seam, is_pointer)} from every
    header's externs. A pointer is a window's: calling its methods is calling
    its class's verbs, but not calling through its members."""
    found = {}
    for header in sorted(src.rglob("*.h")):
        module = header.relative_to(src).parts[0]
        seam = header.name == "seams.h"
        setter = None
        for line in header.read_text(encoding="utf-8", errors="replace").splitlines():
            s = SETBY.search(line)
            if s:
                setter = s.group(1)
            m = EXTERN.match(line)
            if m:
                found[m.group(2)] = (module, setter if seam else None, seam, m.group(1).rstrip().endswith("*")
                                     or "*" in line.split(m.group(2))[0].split("extern", 1)[1])
                setter = None
            elif line.strip() and not line.strip().startswith("//"):
                # The line belongs to the comment just above its extern.
                setter = None
    return found


def splitargs(text, angles=False):
    """The arguments of a call, text starting after its "(": (list, end).
    With angles, <...> nests as well (template arguments of a declaration)."""
    opening, closing = ("([{<", ")]}>") if angles else ("([{", ")]}")
    depth, args, cur = 0, [], ""
    for i, c in enumerate(text):
        if c in opening:
            depth += 1
            cur += c
            continue
        if c in closing:
            if depth == 0:
                args.append(cur)
                return args, i
            depth -= 1
        if c == "," and depth == 0:
            args.append(cur)
            cur = ""
            continue
        cur += c
    return None, len(text)


DECL = re.compile(r"(?:^|[;}\n])\s*(?:\[\[\w+\]\]\s*)?(?:inline\s+|static\s+)?[\w:<>,\s\*&]*?[\s\*&](\w+)\s*\(([^;{}()]*(?:\([^()]*\)[^;{}()]*)*)\)\s*(const)?\s*(?:override)?\s*[;{]")


def declarations(src):
    """({function: {output parameter index}}, {names declared const methods},
    {names declared non-const})."""
    outputs, constnames, otherwise = {}, set(), set()
    for header in sorted(src.rglob("*.h")):
        text = header.read_text(encoding="utf-8", errors="replace")
        text = re.sub(r"//[^\n]*", "", text)
        for m in DECL.finditer(text):
            name, params, isconst = m.group(1), m.group(2), m.group(3)
            if name in ("if", "for", "while", "switch", "return"):
                continue
            (constnames if isconst else otherwise).add(name)
            args, _ = splitargs(params + ")", angles=True)
            for i, p in enumerate(args or []):
                p = p.split("=")[0].strip()
                if not p or p.startswith("const ") or " const" in p.split("&")[0].split("*")[0]:
                    continue
                if "&&" in p or "std::function" in p:
                    continue
                if re.search(r"[&*]\s*\w*$", p):
                    outputs.setdefault(name, set()).add(i)
    return outputs, constnames, otherwise


def patterns(name, readonly):
    chain = r"((?:\s*(?:\.|->)\s*\w+|\s*\[[^\]]*\])*)"
    head = r"(?<![\w.>:])" + re.escape(name) + r"\b"
    return [
        re.compile(head + chain + r"\s*" + ASSIGNOP),
        re.compile(head + chain + r"\s*(?:\+\+|--)"),
        re.compile(r"(?:\+\+|--)\s*" + head + chain),
    ], re.compile(head + r"((?:\s*(?:\.|->)\s*\w+|\s*\[[^\]]*\])*?)\s*(?:\.|->)\s*(\w+)\s*\(")


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "src").resolve()
    modules = modules_of(src)
    owners = instances(src)
    outputs, constnames, nonconst = declarations(src)
    readonly = READONLY | (constnames - nonconst)
    compiled = {name: patterns(name, readonly) for name in owners}
    faults, used = [], set()
    for name, (module, setter, seam, pointer) in owners.items():
        if seam and setter not in modules:
            faults.append(f"src/{module}/seams.h: the hook {name} names no module that sets it (a line 'Set by: <module>')")
    calls = re.compile(r"(?<![\w.>:])(" + "|".join(map(re.escape, sorted(outputs))) + r")\s*\(") if outputs else None
    files = sorted(list(src.rglob("*.cpp")) + list(src.rglob("*.h")))
    for path in files:
        module = path.relative_to(src).parts[0]
        where = str(path.relative_to(src))
        for number, line in enumerate(path.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            code = line.split("//", 1)[0]
            if EXTERN.match(code):
                continue
            found = []
            for name, (owner, setter, seam, pointer) in owners.items():
                if owner == module or (seam and module == setter) or name not in code:
                    continue
                assigns, methodcall = compiled[name]
                what = None
                if any(p.search(code) for p in assigns):
                    what = "writes"
                else:
                    for m in methodcall.finditer(code):
                        if pointer and not m.group(1).strip():
                            continue
                        if m.group(2) not in readonly:
                            what = f"calls {m.group(2)}() on"
                            break
                if what is None and calls:
                    for m in calls.finditer(code):
                        args, _ = splitargs(code[m.end():])
                        for i in outputs[m.group(1)]:
                            if args and i < len(args) and re.search(r"(?<![\w.>:])" + re.escape(name) + r"\b", args[i]):
                                what = f"hands {m.group(1)}() as an output parameter"
                if what:
                    found.append((name, owner, what))
            for name, owner, what in found:
                key = next((k for k in ALLOWED if k[0] == where and k[1] == name and k[2] in code), None)
                if key:
                    used.add(key)
                    continue
                faults.append(f"src/{where}:{number}: {module} {what} {owner}'s {name}: {line.strip()}")
    for key in ALLOWED:
        if key not in used:
            faults.append(f"ALLOWED names {key}, which no longer matches a line: remove it")
    if faults:
        print(f"{len(faults)} writes into another module's state:")
        print("\n".join(faults))
        return 1
    print(f"state ownership: {len(owners)} module state instances and hooks, {len(files)} files, "
          f"{len(outputs)} functions with output parameters: each written by its owner only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
