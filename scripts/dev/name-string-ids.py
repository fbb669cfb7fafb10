#!/usr/bin/env python3
"""Rewrites numeric string-table ids in the tree's C++ files to their names (Str::Name).

    scripts/dev/name-string-ids.py [--check]

The names come from panel/app/strings/strings.def. A number is taken for a string id where it reaches
one of the table's readers: the first argument of S, formatS, linkedS and CLanguage::text; a
parameter of a function or lambda that hands that parameter on to a reader; and, followed back from
there, the constants, arrays, locals, struct fields and function results that feed them. Literal ids
become Str::Name, "first + offset" runs become Str::First + offset; no declaration changes its type
(a name converts to its position wherever a number is still stored), so every rewrite compiles.

A 0 beside a computed id ("cond ? ids[i] : 0") means "no text" and stays. Files it changes are laid
out again with clang-format. Running it again changes nothing. Whatever reaches a reader with a number
in a form the script does not understand is listed at the end, and the exit status is 1 then (with
--check also when a file would change, and nothing is written).
"""
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
DEF = ROOT / "panel/app/strings/strings.def"
SKIP = {"panel/app/strings/strings.def", "panel/app/strings/string_id.h", "panel/app/language.h",
        "panel/app/language.cpp"}
READERS = r"(?<![\w:.>])(?:S|formatS|linkedS|CLanguage::text)"
IDENT = r"[A-Za-z_]\w*"
NUMBER = re.compile(r"^(\d+)[uU]?$")


def load_names():
    names = {}
    for m in re.finditer(r"^VX_TEXT\((\d+), (\w+), ", DEF.read_text(encoding="utf-8"), re.M):
        names[int(m.group(1))] = m.group(2)
    return names


def masked(text):
    """The text with comments and string/char literals blanked out, same length."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            d = text[i + 2:text.find("(", i)]
            j = text.find(")" + d + '"', i) + len(d) + 2
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum() and text[i + 1:i + 2].isalnum()
                                  and re.search(r"\b\d\w*$", text[max(0, i - 20):i])):  # 10'000
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            i += 1
            continue
        for k in range(i, min(j, n)):
            if out[k] != "\n":
                out[k] = " "
        i = j
    return "".join(out)


def closing(m, i):
    """Index of the bracket closing the one at i."""
    pairs = {"(": ")", "[": "]", "{": "}"}
    stack = []
    for j in range(i, len(m)):
        if m[j] in pairs:
            stack.append(pairs[m[j]])
        elif m[j] in ")]}":
            if not stack or stack.pop() != m[j]:
                return -1
            if not stack:
                return j
    return -1


def split_top(m, start, end, sep=","):
    """Spans of the pieces between start and end separated by sep outside brackets."""
    spans, depth, s = [], 0, start
    for j in range(start, end):
        if m[j] in "([{":
            depth += 1
        elif m[j] in ")]}":
            depth -= 1
        elif m[j] == sep and depth == 0:
            spans.append((s, j))
            s = j + 1
    spans.append((s, end))
    return spans


def trim(m, s, e):
    while s < e and m[s].isspace():
        s += 1
    while e > s and m[e - 1].isspace():
        e -= 1
    return s, e


def top_level(m, s, e, ch):
    """Position of the first ch outside brackets in [s, e), or -1."""
    spans = split_top(m, s, e, ch)
    return spans[0][1] if len(spans) > 1 else -1


class File:
    def __init__(self, rel):
        self.rel = rel
        self.path = ROOT / rel
        self.text = self.path.read_text(encoding="utf-8")
        self.m = masked(self.text)
        self.edits = {}
        self.includes = {Path(i).name for i in re.findall(r'#include\s+"([^"]+)"', self.text)}

    def line(self, pos):
        return self.text.count("\n", 0, pos) + 1


class Renamer:
    def __init__(self, files, names):
        self.files = files
        self.by_rel = {f.rel: f for f in files}
        self.names = names
        self.problems = []
        self.seen = set()
        # (file where it is read, name)
        self.vars = set()       # variables and constants holding an id
        self.arrays = set()     # arrays of ids
        self.fields = set()     # struct fields holding an id
        self.returners = set()  # functions returning an id
        self.helpers = {f.rel: {} for f in files}  # name -> parameter positions taking an id
        by_name = {}
        for f in files:
            by_name.setdefault(Path(f.rel).name, []).append(f)
        # A file sees itself, the headers it includes, directly or not, and the sources behind them.
        self.visible = {}
        for f in files:
            seen, todo = [f], list(f.includes)
            done = set()
            while todo:
                inc = todo.pop()
                if inc in done:
                    continue
                done.add(inc)
                for d in by_name.get(inc, []):
                    seen.append(d)
                    todo += d.includes
                    if inc.endswith(".h"):
                        seen += by_name.get(inc[:-2] + ".cpp", [])
            self.visible[f.rel] = list(dict.fromkeys(seen))

    # -- one expression that is a string id ------------------------------------------------------
    def sink(self, f, s, e, loose_zero=False):
        s, e = trim(f.m, s, e)
        if s >= e or (f.rel, s, e) in self.seen:
            return
        self.seen.add((f.rel, s, e))
        expr = f.m[s:e]
        if expr.startswith("(") and closing(f.m, s) == e - 1:
            return self.sink(f, s + 1, e - 1, loose_zero)
        q = top_level(f.m, s, e, "?")
        if q >= 0:
            c = top_level(f.m, q + 1, e, ":")
            if c >= 0:
                a, b = trim(f.m, q + 1, c), trim(f.m, c + 1, e)
                both = all(NUMBER.match(f.m[x:y]) or f.m[x:y].startswith("Str::") for x, y in (a, b))
                self.sink(f, *a, loose_zero=not both)
                self.sink(f, *b, loose_zero=not both)
                return
        plus = top_level(f.m, s, e, "+")
        if plus > s:
            return self.sink(f, s, plus)
        lit = NUMBER.match(expr)
        if lit:
            ident = int(lit.group(1))
            if loose_zero and ident == 0:
                return  # "none" beside a computed id
            if ident not in self.names:
                return self.problem(f, s, f"{expr} is no id in the table")
            f.edits[(s, e)] = "Str::" + self.names[ident]
            return
        if expr.startswith("Str::"):
            return
        if re.fullmatch(rf"(?:\+\+|--)?\s*{IDENT}\s*(?:\+\+|--)?", expr) and expr != expr.strip("+-"):
            self.vars.add((f.rel, expr.strip("+- ")))
            return
        m = re.fullmatch(rf"(?:{IDENT}::)*({IDENT})", expr)
        if m:
            self.vars.add((f.rel, m.group(1)))
            return
        m = re.fullmatch(rf"(?:{IDENT}::)*({IDENT})\s*\[.*\]", expr, re.S)
        if m:
            self.arrays.add((f.rel, m.group(1)))
            return
        m = re.fullmatch(rf".*(?:\.|->)\s*({IDENT})", expr, re.S)
        if m:
            self.fields.add((f.rel, m.group(1)))
            return
        m = re.fullmatch(rf"(?:{IDENT}::)*({IDENT})\s*\(.*\)", expr, re.S)
        if m and m.group(1) not in ("unsigned", "int", "static_cast", "S", "formatS", "linkedS", "text"):
            self.returners.add((f.rel, m.group(1)))
            return
        if re.search(r"\b\d+\b", expr):
            self.problem(f, s, f"id expression not understood: {expr}")

    def problem(self, f, pos, what):
        self.problems.append(f"{f.rel}:{f.line(pos)}: {what}")

    # -- where ids are read ---------------------------------------------------------------------
    def calls(self, f, pattern):
        """(name, argument spans) of each call matching pattern."""
        for m in re.finditer(pattern + r"\s*\(", f.m):
            o = m.end() - 1
            c = closing(f.m, o)
            if c > 0:
                yield m, split_top(f.m, o + 1, c)

    def find_helpers(self, f):
        """Functions and lambdas of this file handing an unsigned parameter on to an id reader."""
        heads = []
        for m in re.finditer(rf"({IDENT})\s*(?:=\s*\[[^\]]*\]\s*)?\(", f.m):
            o = m.end() - 1
            c = closing(f.m, o)
            if c < 0:
                continue
            if m.group(1) in ("if", "for", "while", "switch", "catch", "return", "sizeof"):
                continue
            after = re.match(r"(?:\s|const\b|override\b|noexcept\b|mutable\b|->\s*[\w:<>*&]+)*\{", f.m[c + 1:])
            if not after:
                continue
            b = c + after.end()
            body_end = closing(f.m, b)
            if body_end < 0:
                continue
            params = []
            for i, (ps, pe) in enumerate(split_top(f.m, o + 1, c)):
                p = re.fullmatch(rf"\s*(?:const\s+)?unsigned(?:\s+int)?\s+({IDENT})\s*(?:=.*)?", f.m[ps:pe], re.S)
                if p:
                    params.append((i, p.group(1)))
            if params:
                heads.append((m.group(1), params, b, body_end))
        changed = True
        while changed:
            changed = False
            for name, params, b, body_end in heads:
                known = self.helpers[f.rel].setdefault(name, set())
                for i, p in params:
                    if i in known:
                        continue
                    body = f.m[b:body_end]
                    uses = [re.search(READERS + rf"\s*\(\s*{p}\s*[,)]", body)]
                    for h, pos in self.helpers[f.rel].items():
                        for call, args in self.calls_in(body, h):
                            uses += [k in pos and body[slice(*args[k])].strip() == p for k in range(len(args))]
                    if any(uses):
                        known.add(i)
                        changed = True

    def calls_in(self, text, name):
        for m in re.finditer(rf"(?<![\w.>:]){name}\s*\(", text):
            o = m.end() - 1
            c = closing(text, o)
            if c > 0:
                yield m, split_top(text, o + 1, c)

    def readers(self, f):
        for _, args in self.calls(f, READERS):
            self.sink(f, *args[0])
        helpers = {}
        for d in self.visible[f.rel]:
            for name, pos in self.helpers[d.rel].items():
                helpers.setdefault(name, set()).update(pos)
        for name, pos in helpers.items():
            for _, args in self.calls(f, rf"(?<![\w]){name}"):
                for k in pos:
                    if k < len(args):
                        self.sink(f, *args[k])
        # a field assigned an id: x.textId = …
        fields = {n for r, n in self.fields if r == f.rel}
        for m in re.finditer(rf"(?:\.|->)({IDENT})\s*=(?!=)", f.m):
            if m.group(1) in fields:
                end = top_level(f.m, m.end(), len(f.m), ";")
                self.sink(f, m.end(), end)

    # -- following ids back to where they are written --------------------------------------------
    def declarations(self):
        for rel, v in sorted(self.vars | {(r, a + "[]") for r, a in self.arrays}):
            f = self.by_rel[rel]
            array = v.endswith("[]")
            v = v.rstrip("[]")
            if not self.declare(f, v, array):
                for d in self.visible[rel][1:]:
                    self.declare(d, v, array, only_shared=True)
            if not array:
                for m in re.finditer(rf"(?<![\w.>:]){v}\s*=(?!=)", f.m):
                    if not re.search(r"\bfor\s*\(\s*(?:unsigned\s+)?$", f.m[max(0, m.start() - 40):m.start()]):
                        self.sink(f, m.end(), top_level(f.m, m.end(), len(f.m), ";"))

    def declare(self, f, v, array, only_shared=False):
        shared = r"(?:inline\s+|static\s+)*" if only_shared else r"(?:static\s+|inline\s+)*"
        found = False
        for m in re.finditer(rf"{shared}(?:const\s+|constexpr\s+)*unsigned(?:\s+int)?\s+{v}\b\s*"
                             rf"(\[[^\]]*\])?\s*(=)?\s*([{{]?)", f.m):
            if only_shared and not re.search(r"(?:inline|constexpr)", m.group(0)):
                continue
            if re.search(r"\bfor\s*\(\s*$", f.m[max(0, m.start() - 40):m.start()]):
                continue  # a loop counter walks positions of the table
            found = True
            if m.group(3) == "{":
                o = m.end() - 1
                c = closing(f.m, o)
                for a in split_top(f.m, o + 1, c):
                    self.sink(f, *a)
            elif m.group(2):
                self.sink(f, m.end(), top_level(f.m, m.end(), len(f.m), ";"))
        return found

    def struct_tables(self):
        """Initialisers of structs whose unsigned fields hold ids, positional or designated."""
        structs = {}
        for f in self.files:
            for m in re.finditer(rf"\bstruct\s+({IDENT})?\s*\{{", f.m):
                o = m.end() - 1
                c = closing(f.m, o)
                members = []
                for s, e in split_top(f.m, o + 1, c, ";"):
                    decl = re.sub(r"\s+", " ", f.m[s:e]).strip()
                    if not decl or "(" in re.sub(r"<[^<>]*>", "", re.sub(r"=.*", "", decl)) or decl.startswith(("static", "using", "enum", "struct", "public", "private")):
                        continue
                    decl = re.sub(r"\s*(=|\{).*$", "", decl)
                    typ = re.match(r"((?:const )?[\w:]+(?:<.*>)?[\s*&]*)", decl)
                    if not typ:
                        continue
                    for piece in decl[typ.end():].split(","):
                        name = re.search(rf"({IDENT})\s*(\[.*\])?$", piece.strip())
                        if name:
                            members.append((name.group(1), typ.group(1).strip() in ("unsigned", "const unsigned", "unsigned int")))
                readers = [r for r in self.files if f in self.visible[r.rel]]
                read = {n for r, n in self.fields if self.by_rel[r] in readers}
                ids = [i for i, (n, u) in enumerate(members) if u and n in read]
                if not ids:
                    continue
                if m.group(1):
                    structs[(f.rel, m.group(1))] = (members, ids)
                tail = re.match(rf"\s*({IDENT})\s*(\[[^\]]*\])?\s*=?\s*\{{", f.m[c + 1:])
                if tail:
                    self.table(f, c + 1 + tail.end() - 1, members, ids, many=bool(tail.group(2)))
        for f in self.files:
            for (home, name), (members, ids) in structs.items():
                if self.by_rel[home] not in self.visible[f.rel]:
                    continue
                for m in re.finditer(rf"(?:(?<![\w:]){name}\s+{IDENT}\s*(\[[^\]]*\])?\s*=?\s*|"
                                     rf"std::(?:array|vector)\s*<\s*{name}\b[^>]*>\s*{IDENT}\s*=?\s*)\{{", f.m):
                    o = m.end() - 1
                    many = m.group(0).startswith("std::") or bool(m.group(1))
                    if m.group(0).startswith("std::array") and re.match(r"\{\s*\{", f.m[o:]):
                        o = f.m.index("{", o + 1)
                    self.table(f, o, members, ids, many)
                # a function building the list: std::vector<Name> f() { return {{…}, …}; }
                for m in re.finditer(rf"std::(?:array|vector)\s*<\s*{name}\b[^>]*>\s*(?:{IDENT}::)*{IDENT}\s*\([^;{{]*\)\s*\{{", f.m):
                    o = m.end() - 1
                    body_end = closing(f.m, o)
                    for r in re.finditer(r"\breturn\s*\{", f.m[o:body_end]):
                        self.table(f, o + r.end() - 1, members, ids, many=True)
                # a list filled element by element: list[i] = {…}; list.fill({…}); list.push_back({…})
                for m in re.finditer(rf"(?:std::(?:array|vector)\s*<\s*{name}\b[^>]*>|(?<![\w:]){name})\s+({IDENT})\s*[;(]", f.m):
                    v = m.group(1)
                    for r in re.finditer(rf"(?<![\w.>]){v}\s*(?:\[[^\]]*\]\s*=|\.(?:fill|push_back)\s*\()\s*\{{", f.m):
                        self.table(f, r.end() - 1, members, ids, many=False)

    def table(self, f, o, members, ids, many):
        c = closing(f.m, o)
        rows = split_top(f.m, o + 1, c) if many else [(o, c + 1)]
        for s, e in rows:
            s, e = trim(f.m, s, e)
            if s >= e or f.m[s] != "{":
                continue
            args = split_top(f.m, s + 1, closing(f.m, s))
            for k, (a, b) in enumerate(args):
                d = re.match(rf"\s*\.({IDENT})\s*=", f.m[a:b])
                if d:
                    if any(members[i][0] == d.group(1) for i in ids):
                        self.sink(f, a + d.end(), b)
                elif k in ids:
                    self.sink(f, a, b)

    def returns(self):
        for rel, name in sorted(self.returners):
            for f in self.visible[rel]:
                for m in re.finditer(rf"\bunsigned(?:\s+int)?\s+(?:{IDENT}::)?{name}\s*\([^;{{]*\)\s*(?:const\s*)?\{{", f.m):
                    o = m.end() - 1
                    body_end = closing(f.m, o)
                    for r in re.finditer(r"\breturn\b", f.m[o:body_end]):
                        s = o + r.end()
                        self.sink(f, s, top_level(f.m, s, body_end, ";"))

    def run(self):
        for f in self.files:
            self.find_helpers(f)
        for _ in range(4):  # fields, constants and results found in one pass lead to more in the next
            for f in self.files:
                self.readers(f)
            self.struct_tables()
            self.returns()
            self.declarations()


def with_names_included(r, f, text):
    """The text, including the names' header when nothing it includes brings it yet."""
    headers = [d for d in r.visible[f.rel] if d is f or d.rel.endswith(".h")]  # no source behind one
    if any({"language.h", "string_id.h"} & d.includes for d in headers):
        return text
    # the spelling the neighbouring files use for the string table's header
    spelling = '"language.h"'
    for d in r.files:
        if Path(d.rel).parent == Path(f.rel).parent:
            m = re.search(r'#include\s+("(?:[\w/]*/)?language\.h")', d.text)
            if m:
                spelling = m.group(1)
                break
    quoted = list(re.finditer(r'^#include\s+"[^"]+"[^\n]*\n', text, re.M))
    if quoted:  # clang-format puts it in order
        at = quoted[-1].end()
        return text[:at] + f"#include {spelling}\n" + text[at:]
    first = re.search(r"^#include\b", text, re.M)
    at = first.start() if first else re.search(r"^#pragma once\n|", text, re.M).end()
    return text[:at] + f"#include {spelling}\n\n" + text[at:]


def main():
    check = "--check" in sys.argv[1:]
    listed = subprocess.run(["git", "ls-files", "*.cpp", "*.h"], cwd=ROOT, capture_output=True, text=True,
                            check=True).stdout.split()
    files = [File(p) for p in listed if p not in SKIP]
    r = Renamer(files, load_names())
    r.run()
    changed = 0
    written = []
    for f in files:
        if not f.edits:
            continue
        text = f.text
        for (s, e), new in sorted(f.edits.items(), reverse=True):
            text = text[:s] + new + text[e:]
        text = with_names_included(r, f, text)
        if text != f.text:
            changed += 1
            if not check:
                f.path.write_text(text, encoding="utf-8")
                written.append(f.rel)
            print(f"{'would rewrite' if check else 'rewrote'} {f.rel}: {len(f.edits)} ids")
    if written and not check:
        # the names are longer than the numbers: lay the touched files out again
        subprocess.run(["clang-format", "-i", *written], cwd=ROOT, check=True)
    for p in sorted(set(r.problems)):
        print("not rewritten:", p, file=sys.stderr)
    print(f"name-string-ids: {changed} files {'to change' if check else 'changed'}, "
          f"{len(set(r.problems))} places left as they are")
    return 1 if r.problems or (check and changed) else 0


if __name__ == "__main__":
    sys.exit(main())
