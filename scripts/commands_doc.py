#!/usr/bin/env python3
"""Writes docs/commands.md from the tool's own help pages.

    commands_doc.py ZELK OUT          write the page to OUT (only when it changed)
    commands_doc.py ZELK --check DOC  compare DOC with the page; exit 1 on a difference

Every command the shell lists (`help`, and `help -a` for the hidden ones) gets
its `help` page as the tool prints it in the default time domain, the lines
that read otherwise in discrete and in timed time, its example (the script
examples/commands/<command>.cmd, which every command must have, with what it
prints) and up to three lines of the other bundled examples that run it.
Commands are grouped by task: a contract command by the task its registration
names, the shell's own commands below; a command the tool lists that no task
has, or a name no longer listed, is an error, so the page cannot miss a
command.
"""
import difflib
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The tasks of the page, in order. A contract command names its task in its
# registration (the `.task` of its ZelkCommand record, written beside its
# handler), read from the sources in the order of the command table; the
# shell's own commands are grouped here.
TASK_ORDER = ["Specify and inspect", "Refinement", "Consistency and validation", "Implementations",
              "Receptiveness", "Parametric architectures", "Fault trees and safety",
              "Traces and properties", "Shell", "Other hidden commands"]
SHELL_COMMANDS = {
    "Shell": ["source", "set", "unset", "echo", "help", "quit", "reset", "alias", "unalias",
              "history", "time", "usage", "print_usage", "which"],
    "Other hidden commands": ["_show_help", "_print_tool_compilation_mode", "_memory_profile"],
}

RECORD = re.compile(r'extern const ZelkCommand ZelkCommand_(\w+) = \{\s*\.name = "([^"]+)",.*?'
                    r'\.task = "([^"]+)",\s*\};', re.S)


FIELD = r'\.%s = ((?:"(?:[^"\\]|\\.)*"\s*)+),'


def c_text(literals):
    """The text of adjacent C string literals."""
    parts = re.findall(r'"((?:[^"\\]|\\.)*)"', literals)
    return "".join(parts).encode().decode("unicode_escape")


def help_keys():
    """command -> the key of its help entry (None: it has none), from the
    records: a record's help_alias replaces its name, and help_entry = false
    means no entry."""
    keys = {}
    for folder, dirs, files in sorted(os.walk(os.path.join(ROOT, "zelk"))):
        for name in sorted(files):
            if not name.endswith(".cpp"):
                continue
            with open(os.path.join(folder, name)) as f:
                for m in re.finditer(r'extern const ZelkCommand ZelkCommand_\w+ = \{(.*?)\};', f.read(), re.S):
                    body = m.group(1)
                    command = re.search(r'\.name = "([^"]+)"', body).group(1)
                    alias = re.search(r'\.help_alias = "([^"]+)"', body)
                    if re.search(r'\.help_entry = false', body):
                        title = re.search(FIELD % "title", body, re.S)
                        synopsis = re.search(FIELD % "synopsis", body, re.S)
                        keys[command] = (None, c_text(title.group(1)) if title else "",
                                         c_text(synopsis.group(1)) if synopsis else "")
                    elif alias:
                        keys[command] = (alias.group(1), None, None)
    return keys


def registered_tasks():
    """(command, task) of every contract command's record, in the order of
    the command table (zelk/shell/zelkCmd.cpp)."""
    records = {}
    for folder, dirs, files in sorted(os.walk(os.path.join(ROOT, "zelk"))):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name)) as f:
                    for m in RECORD.finditer(f.read()):
                        records[m.group(1)] = (m.group(2), m.group(3))
    with open(os.path.join(ROOT, "zelk", "shell", "zelkCmd.cpp")) as f:
        order = re.findall(r"^  X\((\w+)\)", f.read(), re.M)
    missing = [v for v in order if v not in records]
    if missing:
        sys.exit("commands_doc: no record for the command table's entries %s" % " ".join(missing))
    unknown = ["%s (%s)" % records[v] for v in order if records[v][1] not in TASK_ORDER]
    if unknown:
        sys.exit("commands_doc: commands of a task the page does not have: %s" % " ".join(unknown))
    return [records[v] for v in order]


def tasks():
    """(task, commands): every command the tool lists belongs to one task."""
    registered = registered_tasks()
    return [(task, [c for c, t in registered if t == task] + SHELL_COMMANDS.get(task, []))
            for task in TASK_ORDER]


DOMAINS = [("discrete time (`set zelk_discrete_time`)", "set zelk_discrete_time"),
           ("timed time (`set zelk_timed`)", "set zelk_timed")]

MARK = "@@page "


def run(zelk, lines):
    """Output of the tool running `lines` as a script, in an empty folder with
    an empty home (no rc file is read)."""
    with tempfile.TemporaryDirectory() as work:
        script = os.path.join(work, "pages.cmd")
        with open(script, "w") as f:
            f.write("\n".join(lines + ["quit"]) + "\n")
        env = dict(os.environ, HOME=work)
        out = subprocess.run([zelk, "-quiet", "-source", script], cwd=work, env=env,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True, check=False)
        if out.returncode != 0:
            sys.exit("commands_doc: the tool failed (status %d):\n%s" % (out.returncode, out.stderr))
        return out.stdout


def split_pages(text):
    pages, name = {}, None
    for line in text.splitlines():
        if line.startswith(MARK):
            name = line[len(MARK):].strip()
            pages[name] = []
        elif name is not None:
            pages[name].append(line.rstrip())
    for name, lines in pages.items():
        while lines and not lines[-1]:
            lines.pop()
        while lines and not lines[0]:
            lines.pop(0)
    return pages


def listed_commands(zelk):
    pages = split_pages(run(zelk, ["echo \"%sshown\"" % MARK, "help -p",
                                   "echo \"%shidden\"" % MARK, "help -p -a"]))
    words = lambda key: [w for line in pages[key] for w in line.split()]
    return words("shown"), words("hidden")


def help_pages(zelk, names, setting=None):
    """The help page of each command, under the key of its entry; a command
    without an entry gets its title and usage line in place of one."""
    keys = help_keys()
    lines = [setting] if setting else []
    for name in names:
        key = keys.get(name, (name, None, None))[0]
        if key is not None:
            lines += ["echo \"%s%s\"" % (MARK, name), "help -p " + key]
    pages = split_pages(run(zelk, lines))
    for name in names:
        key, title, synopsis = keys.get(name, (name, None, None))
        if key is None:
            pages[name] = ("Command %s: %s" % (name, title)).split("\n") + [
                "", "usage: %s %s" % (name, synopsis), "", "(this command has no help entry)"]
    return pages


def summary(name, page):
    """The page's title: its first paragraph after "Command NAME:"."""
    words = []
    for line in page:
        if not line.strip() or line.startswith("usage:"):
            break
        words.append(line.strip())
    text = " ".join(words)
    prefix = "Command %s:" % name
    if text.startswith(prefix):
        text = text[len(prefix):].strip()
    return text.rstrip(".")


def domain_notes(page, others):
    """The lines of the page that read otherwise in the other time domains:
    a sentence for a change of one line, blocks for longer ones."""
    changes = {}
    for label, other in others:
        matcher = difflib.SequenceMatcher(a=page, b=other, autojunk=False)
        for tag, i1, i2, j1, j2 in matcher.get_opcodes():
            if tag == "equal":
                continue
            key = ("\n".join(page[i1:i2]).strip(), "\n".join(other[j1:j2]).strip())
            changes.setdefault(key, []).append(label)
    notes = []
    for (old, new), labels in changes.items():
        where = " and in ".join(labels)
        block = lambda text: ["", "```text"] + [line.strip() for line in text.split("\n")] + ["```", ""]
        if "\n" not in old and "\n" not in new:
            if old and new:
                notes += ["In %s, `%s` reads `%s`." % (where, old, new), ""]
            elif new:
                notes += ["In %s, the page also has `%s`." % (where, new), ""]
            else:
                notes += ["In %s, the page has no `%s`." % (where, old), ""]
        elif old and new:
            notes += ["In %s, the lines" % where] + block(old) + ["read"] + block(new)
        elif new:
            notes += ["In %s, the page also has" % where] + block(new)
        else:
            notes += ["In %s, the page has no" % where] + block(old)
    return notes


def example_lines():
    """Lines of the bundled examples by command: (path from the root, line)."""
    found = {}
    base = os.path.join(ROOT, "examples")
    for folder, dirs, files in sorted(os.walk(base)):
        dirs.sort()
        for name in sorted(files):
            path = os.path.join(folder, name)
            # a script that ends in failure (its expected status is not 0) shows
            # what fails, not how a command is used; the commands' own
            # examples are shown whole
            if not name.endswith(".cmd") or os.path.exists(path[:-4] + ".status"):
                continue
            if os.path.relpath(folder, base) == "commands":
                continue
            rel = os.path.relpath(path, ROOT)
            with open(path) as f:
                for line in f:
                    line = line.strip()
                    if not line or line.startswith("#"):
                        continue
                    found.setdefault(line.split()[0], []).append((rel, line))
    return found


# Lines of an example's output shown on the page; the rest is in the file.
SHOWN_LINES = 30


def read_lines(path):
    with open(path) as f:
        return f.read().rstrip("\n").split("\n")


def own_example(name):
    """The block of the command's own example: the script, and what it
    prints on the output and on the error stream."""
    rel = "examples/commands/%s.cmd" % name
    path = os.path.join(ROOT, rel)
    if not os.path.exists(path):
        sys.exit("commands_doc: the command %s has no example %s" % (name, rel))
    out = ["Example, [`%s`](../%s):" % (rel, rel), "", "```text"] + read_lines(path) + ["```", ""]
    for suffix, where in ((".out", "prints"), (".err", "and on the error stream")):
        result = rel[:-4] + suffix
        full = os.path.join(ROOT, result)
        if not os.path.exists(full) or os.path.getsize(full) == 0:
            continue
        lines = [line.rstrip() for line in read_lines(full)]
        out += ["%s ([`%s`](../%s)%s):" % (where, result, result,
                                           ", first %d lines" % SHOWN_LINES if len(lines) > SHOWN_LINES else ""),
                "", "```text"] + lines[:SHOWN_LINES] + ["```", ""]
    return out


def pick_examples(lines, count=3):
    """Up to `count` distinct lines, from as many files as there are."""
    chosen, seen_lines, seen_files = [], set(), set()
    for want_new_file in (True, False):
        for rel, line in lines:
            if len(chosen) == count:
                return chosen
            if line in seen_lines or (want_new_file and rel in seen_files):
                continue
            chosen.append((rel, line))
            seen_lines.add(line)
            seen_files.add(rel)
    return chosen


def anchor(name):
    return "#" + name.lower()


def page_text(zelk):
    shown, hidden = listed_commands(zelk)
    listed = shown + hidden
    groups = tasks()
    grouped = [c for _, cmds in groups for c in cmds]
    missing = [c for c in listed if c not in grouped]
    gone = [c for c in grouped if c not in listed]
    if missing or gone:
        sys.exit("commands_doc: commands the tool lists that no task names: %s; "
                 "commands named that the tool does not list: %s"
                 % (" ".join(missing) or "none", " ".join(gone) or "none"))
    pages = help_pages(zelk, grouped)
    others = {label: help_pages(zelk, grouped, setting) for label, setting in DOMAINS}
    examples = example_lines()

    out = ["# Commands", "",
           "Every command of the zelk shell with its `help` page, as the tool prints it.",
           "This page is written from those pages by `scripts/commands_doc.py` when zelk",
           "is built, and the test suite compares it with the pages of the built tool:",
           "change a command's usage table or help text, not this page.",
           "",
           "Pages are shown as in the default (hybrid) time domain; where a page reads",
           "otherwise in discrete or timed time, the lines that differ follow it.",
           "Each command has an example script in `examples/commands/`, shown with",
           "what it prints, and other lines of the bundled examples (`examples/`)",
           "that run it; the test suite runs them all and compares them with their",
           "expected output. The values each option takes are on its page.",
           "Commands whose name starts with `_` are hidden: `help -a` lists them.",
           "",
           "The engine option `-a`: in discrete time, `bdd` over integer or real ports",
           "falls back to the default engine with a warning. In hybrid time it does so",
           "for continuous ports, derivatives and event clocks, and refuses obligations",
           "over integer or real ports that use `next`, `X` or `Y`. In timed time `bdd`",
           "is refused (\"Error: choosed algorithm not supported in timed domain.\").",
           ""]
    for task, cmds in groups:
        out += ["## %s" % task, "", "| command | what it does |", "|---|---|"]
        for c in cmds:
            out.append("| [`%s`](%s) | %s |" % (c, anchor(c), summary(c, pages[c]).replace("|", "\\|")))
        out.append("")
    for task, cmds in groups:
        for c in cmds:
            out += ["### %s" % c, "", "```text"] + pages[c] + ["```", ""]
            out += domain_notes(pages[c], [(label, others[label][c]) for label, _ in DOMAINS])
            out += own_example(c)
            chosen = pick_examples(examples.get(c, []))
            if chosen:
                out.append("Also in:")
                out.append("")
                for rel, line in chosen:
                    out.append("- `%s` in [`%s`](../%s)" % (line, rel, rel))
                out.append("")
    return "\n".join(out).rstrip("\n") + "\n"


def main(argv):
    if len(argv) == 3:
        zelk, target = os.path.abspath(argv[1]), argv[2]
        text = page_text(zelk)
        old = None
        if os.path.exists(target):
            with open(target) as f:
                old = f.read()
        if old != text:
            with open(target, "w") as f:
                f.write(text)
        return 0
    if len(argv) == 4 and argv[2] == "--check":
        zelk, doc = os.path.abspath(argv[1]), argv[3]
        text = page_text(zelk)
        with open(doc) as f:
            old = f.read()
        if old == text:
            return 0
        sys.stdout.writelines(difflib.unified_diff(old.splitlines(True), text.splitlines(True),
                                                   doc, "the help pages of " + zelk))
        print("%s differs from the tool's help pages: build the target commands_doc "
              "(or run scripts/commands_doc.py %s %s) and commit the page" % (doc, zelk, doc))
        return 1
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
