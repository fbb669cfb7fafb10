#!/usr/bin/env python3
"""One-off import of the bilingual text list into strings.def.

The texts were drafted as a Markdown list, one row per id:
    - 12: "English text" / "Russian text"
    - 76: "English text"                 (Russian still to be written)
    - 311: English empty / "Russian text"
    - 338: empty in both languages
Inside quotes \\r, \\n, \\t and \\" stand for the control character or the quote;
every other character, a lone backslash included, is literal.

Usage: extract.py DRAFT.md > strings.def
The script was run once to carry the texts over without retyping them; strings.def is the
maintained source from then on (Russian translations and project-specific rows are edited there).
"""
import re
import sys

COUNT = 499
ADDRESS = "https://vxpanel.example.org"

# Rows whose wording the draft left open: this project's own address and notice.
OWN_ROWS = {
    2: ("Панель управления VX-742   " + ADDRESS, "Control panel VX-742   " + ADDRESS),
    3: ("Панель управления VX-742   Ид.:[%d]   Вер.:[%d]   Скорость:[%.2f] пар./сек   " + ADDRESS,
        "Control panel VX-742   ID:[%d]   FW:[%d]   Speed:[%.2f] par./sec   " + ADDRESS),
    148: ("© Разработчики vxpanel. Свободное программное обеспечение.",
          "© vxpanel developers. Free software."),
    149: ("Посетите наш сайт <a>" + ADDRESS + "</a>", "Visit our website <a>" + ADDRESS + "</a>"),
    270: (ADDRESS, ADDRESS),
}

ESCAPES = {"r": "\r", "n": "\n", "t": "\t", '"': '"'}


def read_quoted(text, pos):
    """Parses a quoted draft text starting at text[pos] == '"'; returns (value, next position)."""
    assert text[pos] == '"', text
    out = []
    i = pos + 1
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text) and text[i + 1] in ESCAPES:
            out.append(ESCAPES[text[i + 1]])
            i += 2
        elif c == '"':
            return "".join(out), i + 1
        else:
            out.append(c)
            i += 1
    raise ValueError("unterminated text: " + text)


def parse_row(rest):
    """Returns (english, russian or None) of one row."""
    if rest == "empty in both languages":
        return "", ""
    if rest.startswith("English empty / "):
        ru, end = read_quoted(rest, len("English empty / "))
        assert end == len(rest), rest
        return "", ru
    en, end = read_quoted(rest, 0)
    if end == len(rest):
        return en, None
    assert rest[end:end + 3] == " / ", rest
    ru, end2 = read_quoted(rest, end + 3)
    assert end2 == len(rest), rest
    return en, ru


def c_literal(s):
    out = []
    for c in s:
        if c == "\\":
            out.append("\\\\")
        elif c == '"':
            out.append('\\"')
        elif c == "\r":
            out.append("\\r")
        elif c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif ord(c) < 0x20:
            raise ValueError("unexpected control character %r" % c)
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def main():
    rows = {0: ("", "")}
    with open(sys.argv[1], encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^- (\d+): (.*)$", line.rstrip("\n"))
            if not m:
                continue
            ident = int(m.group(1))
            if ident in OWN_ROWS:
                rows[ident] = OWN_ROWS[ident]
                continue
            en, ru = parse_row(m.group(2))
            rows[ident] = (ru if ru is not None else "", en)
    missing = [i for i in range(COUNT) if i not in rows]
    if missing:
        raise SystemExit("missing ids: %s" % missing)
    for ident in range(COUNT):
        ru, en = rows[ident]
        print("VX_TEXT(%d, %s, %s)" % (ident, c_literal(ru), c_literal(en)))


if __name__ == "__main__":
    main()
