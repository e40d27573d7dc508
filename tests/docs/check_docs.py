#!/usr/bin/env python3
"""Checks the user documentation against the files and the tool it describes.

    check_docs.py ROOT ZELK

In README.md and docs/*.md:
- every code block but a `sh` block (commands typed at the system prompt) is
  captioned by the file it shows, on the line before it, as
  [`path`](link): or [`path`](link), lines A-B:
  and shows that file (or those lines of it) exactly; the link leads to the
  same file; a model or specification shown is read by a script of the
  suite, and a script or expected output shown is a case of the suite;
- every relative link leads to a file, and to a heading of it when it names
  one;
- every command or option name of the shell (`zelk_...`, `_zelk_...`,
  `go_zelk`) written in code is one the tool has;
- the README names every contract command the tool lists;
- each reading in the table under "How formulas group" of docs/language.md
  is a formula that examples/language/precedence.cmd checks;
- each single word in code under "Reserved words" of docs/language.md is
  refused as the name of a port;
- every path written in code in docs/architecture.md (a word with a "/" or
  with a file suffix) names a file or folder of the tree, and a pattern
  with "*" matches one.
"""
import glob
import os
import re
import subprocess
import sys
import tempfile

DOCS = ["README.md", "docs/language.md", "docs/models.md", "docs/results.md", "docs/hybrid.md",
        "docs/errors.md", "docs/limits.md", "docs/commands.md", "docs/architecture.md"]
CAPTION = re.compile(r"\[`([^`]+)`\]\(([^)]+)\)(?:, lines (\d+)-(\d+))?:\s*$")
LINK = re.compile(r"\]\(([^)\s]+)\)")
CODE = re.compile(r"`([^`]+)`")
PATH = re.compile(r"^[\w.\-/]*(/|\.(cpp|h|hpp|def|py|cmake|md|txt|sh|y|l))$|^[\w.\-]+/[\w.\-/]+$")
NAME = re.compile(r"(?<![\w.])(_?zelk_\w+|go_zelk)(?![\w.])")
MODEL_SUFFIXES = (".jov", ".smv", ".lumo", ".map", ".xml")
CASE_SUFFIXES = (".cmd", ".out", ".err", ".stdin")

errors = []


def fail(doc, line, text):
    errors.append("%s:%d: %s" % (doc, line, text))


def tool_names(zelk):
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "names.cmd")
        with open(script, "w") as f:
            f.write("help -p\necho \"@@hidden\"\nhelp -p -a\necho \"@@set\"\nset\nquit\n")
        out = subprocess.run([zelk, "-quiet", "-source", script], cwd=work,
                             env=dict(os.environ, HOME=work), stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, text=True, check=True).stdout
    shown, rest = out.split("@@hidden", 1)
    hidden, variables = rest.split("@@set", 1)
    commands = shown.split() + hidden.split()
    options = [line.split()[0] for line in variables.splitlines() if line.strip()]
    return shown.split(), set(commands), set(options)


def slug(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, fence = set(), False
    with open(path) as f:
        for line in f:
            if line.startswith("```"):
                fence = not fence
            elif not fence and line.startswith("#"):
                found.add(slug(line.lstrip("#")))
    return found


def read_cases(root):
    """The text of every script and standard input of the suite's cases."""
    texts = []
    for top in ("examples", "tests/e2e"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if name.endswith((".cmd", ".stdin")):
                    with open(os.path.join(folder, name)) as f:
                        texts.append((folder, f.read()))
    return texts


def is_case_file(root, rel):
    base, _ = os.path.splitext(rel)
    in_suite = rel.startswith("examples/") or rel.startswith("tests/e2e/")
    return in_suite and os.path.exists(os.path.join(root, base + ".cmd"))


def read_by_a_case(root, rel, cases):
    path = os.path.join(root, rel)
    name = os.path.basename(rel)
    for folder, text in cases:
        for word in re.findall(r"[\w./-]+", text):
            if os.path.basename(word) == name and os.path.normpath(os.path.join(folder, word)) == path:
                return True
    return False


def check_blocks(root, doc, lines, cases):
    fence, start, caption_at = None, 0, None
    for i, line in enumerate(lines):
        if fence is None and line.startswith("```"):
            fence, start = line[3:].strip(), i
            continue
        if fence is not None and line.startswith("```"):
            body = lines[start + 1:i]
            check_block(root, doc, start + 1, fence, body, lines[:start], cases)
            fence = None
    if fence is not None:
        fail(doc, start + 1, "code block without an end")


def check_block(root, doc, line_no, lang, body, before, cases):
    if lang == "sh" or doc == "docs/commands.md":
        return
    caption = next((l for l in reversed(before) if l.strip()), "")
    m = CAPTION.search(caption)
    if not m:
        fail(doc, line_no, "code block without a caption naming the file it shows")
        return
    rel, link, first, last = m.group(1), m.group(2), m.group(3), m.group(4)
    path = os.path.join(root, rel)
    if not os.path.isfile(path):
        fail(doc, line_no, "the caption names %s, which does not exist" % rel)
        return
    target = os.path.normpath(os.path.join(root, os.path.dirname(doc), link))
    if target != os.path.normpath(path):
        fail(doc, line_no, "the caption's link %s does not lead to %s" % (link, rel))
    with open(path) as f:
        text = f.read().split("\n")
    if text and text[-1] == "":
        text.pop()
    if first:
        text = text[int(first) - 1:int(last)]
    if body != text:
        fail(doc, line_no, "the block differs from %s%s" % (rel, " lines %s-%s" % (first, last) if first else ""))
    if rel.endswith(MODEL_SUFFIXES) and not read_by_a_case(root, rel, cases):
        fail(doc, line_no, "%s is read by no script of the test suite" % rel)
    if rel.endswith(CASE_SUFFIXES) and not is_case_file(root, rel):
        fail(doc, line_no, "%s belongs to no case of the test suite" % rel)


def prose(lines):
    """(index, line) of every line outside the code blocks."""
    fence = False
    for i, line in enumerate(lines):
        if line.startswith("```"):
            fence = not fence
        if not fence:
            yield i, line


def check_links(root, doc, lines):
    for i, line in prose(lines):
        for link in LINK.findall(line):
            if re.match(r"^[a-z]+:", link):
                continue
            target, _, anchor = link.partition("#")
            path = os.path.normpath(os.path.join(root, os.path.dirname(doc), target)) if target \
                else os.path.join(root, doc)
            if not os.path.exists(path):
                fail(doc, i + 1, "link to %s, which does not exist" % link)
            elif anchor and path.endswith(".md") and anchor not in anchors(path):
                fail(doc, i + 1, "link to %s: no such heading" % link)


def check_names(doc, lines, commands, options):
    for i, line in enumerate(lines):
        for code in CODE.findall(line) if not line.startswith("    ") else [line]:
            for name in NAME.findall(code):
                if name not in commands and name not in options:
                    fail(doc, i + 1, "%s is neither a command nor an option of the tool" % name)


def check_paths(root, doc, lines):
    for i, line in prose(lines):
        for code in CODE.findall(line):
            if "*" in code and "/" in code:
                if not glob.glob(os.path.join(root, code)):
                    fail(doc, i + 1, "`%s` matches no file of the tree" % code)
            elif PATH.match(code) and not os.path.exists(os.path.join(root, code)):
                fail(doc, i + 1, "`%s` names no file or folder of the tree" % code)


def check_precedence(root, lines):
    with open(os.path.join(root, "examples/language/precedence.cmd")) as f:
        script = f.read()
    inside, rows = False, 0
    for i, line in enumerate(lines):
        if line.startswith("#"):
            inside = line.lstrip("#").strip() == "How formulas group"
            continue
        m = re.match(r"^\| `([^`]+)` \| `([^`]+)` \|", line)
        if inside and m:
            rows += 1
            for formula in (g.replace("\\|", "|") for g in m.groups()):
                if '-p "%s"' % formula not in script:
                    fail("docs/language.md", i + 1, "precedence.cmd does not check `%s`" % formula)
    if rows == 0:
        fail("docs/language.md", 1, "no table of readings under \"How formulas group\"")


def check_reserved(zelk, lines):
    inside, words = False, []
    for line in lines:
        if line.startswith("#"):
            inside = line.lstrip("#").strip() == "Reserved words"
        elif inside:
            words += [w for w in CODE.findall(line) if re.fullmatch(r"[A-Za-z_]\w*", w)]
    if not words:
        fail("docs/language.md", 1, "no reserved words under \"Reserved words\"")
        return
    names = ["heater"] + words  # a name that is not reserved: the harness works
    with tempfile.TemporaryDirectory() as work:
        commands = []
        for n, name in enumerate(names):
            with open(os.path.join(work, "w%d.jov" % n), "w") as f:
                f.write("COMPONENT Top system\n INTERFACE\n  INPUT PORT %s : boolean;\n"
                        "  OUTPUT PORT o : boolean;\n" % name)
            commands += ["echo \"@@%s\"" % name, "zelk_check_syntax -i w%d.jov" % n, "reset"]
        # at the prompt a failed command does not end the input
        out = subprocess.run([zelk, "-quiet"], cwd=work, env=dict(os.environ, HOME=work),
                             input="\n".join(commands + ["quit"]) + "\n", stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, check=False).stdout
    accepted = {}
    for part in out.split("@@")[1:]:
        name, _, rest = part.partition(" ")
        accepted[name.strip()] = "syntactically correct" in rest
    if not accepted.get("heater"):
        fail("docs/language.md", 1, "a port named heater is refused: the reserved-word check does not work")
    for name in words:
        if accepted.get(name, True):
            fail("docs/language.md", 1, "`%s` is listed as reserved, but a port may be named so" % name)


def main(root, zelk):
    shown, commands, options = tool_names(zelk)
    cases = read_cases(root)
    for doc in DOCS:
        with open(os.path.join(root, doc)) as f:
            lines = f.read().split("\n")
        check_blocks(root, doc, lines, cases)
        check_links(root, doc, lines)
        if doc != "docs/commands.md":
            check_names(doc, lines, commands, options)
        if doc == "docs/architecture.md":
            check_paths(root, doc, lines)
        if doc == "docs/language.md":
            check_precedence(root, lines)
            check_reserved(zelk, lines)
        if doc == "README.md":
            text = "\n".join(lines)
            for c in shown:
                if NAME.fullmatch(c) and not re.search(r"(?<![\w.])%s(?![\w.])" % c, text):
                    fail(doc, 1, "the README does not name the command %s" % c)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    sys.exit(main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])))
