#!/usr/bin/env python3
"""The guides quote the program's own texts in double quotes: every such quote must be
a text the program has (a message, a caption, a line it prints), with its %d, %s and %x
filled in, and a channel mark "C1: " in front where the pane writes one. A quote that
is none of these is a text the program does not show, and an operator who looks for it
will not find it. File names in quotes are examples, not texts."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
docs = [root / d for d in sys.argv[2:]]

CONVERSION = re.compile(r"%[-0-9.]*[dsxXuc]")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def literals():
    found = set()
    for folder in ["core", "app", "link", "chips", "data", "cli", "gui", "sim", "platform", "records", "viewer", "web"]:
        for f in (root / folder).rglob("*"):
            if f.suffix not in (".h", ".cpp"):
                continue
            text = f.read_text(errors="replace")
            # Adjacent literals are one text.
            for run in re.finditer(r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)', text):
                s = "".join(LITERAL.findall(run.group(1)))
                try:
                    s = s.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
                except (UnicodeDecodeError, UnicodeEncodeError):
                    pass
                if s.strip():
                    found.add(s)
    # What the package shows: the menu entries' names.
    for f in (root / "resources").glob("*.desktop"):
        for line in f.read_text().splitlines():
            if line.startswith("Name") and "=" in line:
                found.add(line.split("=", 1)[1])
    return found


def pattern(text):
    out, at = "", 0
    for m in CONVERSION.finditer(text):
        out += re.escape(text[at : m.start()]) + ".+?"
        at = m.end()
    return re.compile(out + re.escape(text[at:]))


texts = literals()
formats = [pattern(t) for t in texts if "%" in t and len(CONVERSION.sub("", t).strip()) >= 6]
unknown = []
for doc in docs:
    text = doc.read_text()
    text = re.sub(r"```.*?```", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"`[^`\n]*`", "", text)
    for m in re.finditer(r'"([^"]{2,}?)"', text):
        quote = " ".join(m.group(1).split())
        line = text.count("\n", 0, m.start()) + 1
        quote = re.sub(r"^C[12]: ", "", quote)
        if re.fullmatch(r"[^ ]*\.(bin|hex|BNP|txt|TFR|log|sqlite)", quote):
            continue
        if any(quote in t for t in texts) or any(p.fullmatch(quote) for p in formats):
            continue
        if any(p.search(quote) for p in formats if len(p.pattern) > 12):
            continue
        unknown.append(f"{doc.relative_to(root)}:{line}: \"{quote}\" is no text of the program")
for u in unknown:
    print(u)
print(f"{len(unknown)} quoted texts the program does not have")
sys.exit(1 if unknown else 0)
