#!/usr/bin/env python3
"""Renames C++ identifiers across the tree, outside string and character literals.

    scripts/rename_tokens.py MAP.tsv [--files FILEMAP.tsv] [--strings] [PATH...]

MAP.tsv holds "old<TAB>new" identifier pairs (blank lines and '#' lines skipped). Identifiers
are replaced as whole tokens in code and comments; a string literal is replaced only when its
whole content is an old name and --strings is given (class names passed to inherits() and the
like). FILEMAP.tsv holds "old/path.h<TAB>new/path.h" pairs (paths under src/): the files are
moved with git mv and #include lines follow. PATHs default to src tests bench fuzz.
"""
import os
import re
import subprocess
import sys

IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def load_map(path):
    pairs = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            old, new = line.split("\t")[:2]
            if old in pairs and pairs[old] != new:
                sys.exit(f"{old} mapped twice")
            pairs[old] = new
    return pairs


def rewrite(text, names, strings):
    out = []
    i, n = 0, len(text)
    changed = []
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(replace_words(text[i:j], names))
            i = j
        elif c == "/" and text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(replace_words(text[i:j], names))
            i = j
        elif c == '"' or c == "'":
            raw = c == '"' and i > 0 and text[i - 1] == "R" and (i < 2 or not (text[i - 2].isalnum() or text[i - 2] == "_"))
            if raw:
                m = re.match(r'"([^(\s]*)\(', text[i:])
                end = text.find(")" + m.group(1) + '"', i)
                j = end + len(m.group(1)) + 2
            else:
                j = i + 1
                while j < n and text[j] != c:
                    if text[j] == "\\":
                        j += 1
                    elif text[j] == "\n":
                        break
                    j += 1
                j += 1
            lit = text[i:j]
            if strings and c == '"' and not raw and lit[1:-1] in names:
                changed.append(lit)
                lit = '"' + names[lit[1:-1]] + '"'
            out.append(lit)
            i = j
        elif c.isdigit():
            m = re.match(r"[0-9][0-9A-Za-z_.']*", text[i:])
            out.append(m.group(0))
            i += len(m.group(0))
        elif c.isalpha() or c == "_":
            m = IDENT.match(text, i)
            word = m.group(0)
            out.append(names.get(word, word))
            i = m.end()
        else:
            out.append(c)
            i += 1
    return "".join(out), changed


def replace_words(text, names):
    return IDENT.sub(lambda m: names.get(m.group(0), m.group(0)), text)


INCLUDE = re.compile(r'^(\s*#\s*include\s*")([^"]+)(")', re.M)


def main():
    args = sys.argv[1:]
    strings = "--strings" in args
    args = [a for a in args if a != "--strings"]
    filemap = {}
    if "--files" in args:
        k = args.index("--files")
        filemap = load_map(args[k + 1])
        del args[k:k + 2]
    names = load_map(args[0]) if args[0] != "-" else {}
    roots = args[1:] or ["src", "tests", "bench", "fuzz"]
    for old, new in filemap.items():
        os.makedirs(os.path.dirname(os.path.join("src", new)), exist_ok=True)
        subprocess.run(["git", "mv", os.path.join("src", old), os.path.join("src", new)], check=True)
    for root in roots:
        for dirpath, _, files in os.walk(root):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                new, changed = rewrite(text, names, strings) if names else (text, [])
                if filemap:
                    new = INCLUDE.sub(lambda m: m.group(1) + filemap.get(m.group(2), m.group(2)) + m.group(3), new)
                for lit in changed:
                    print(f"{path}: string {lit}")
                if new != text:
                    with open(path, "w", encoding="utf-8") as f:
                        f.write(new)


if __name__ == "__main__":
    main()
