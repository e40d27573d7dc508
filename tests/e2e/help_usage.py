#!/usr/bin/env python3
"""Every contract command's help page against its -h output, for every
command of the command table (read from the registrations, as the command
page is).

    help_usage.py ZELK

For each command, in a script run with -source:
- `CMD -h` prints "usage: CMD <synopsis>" and its option lines, and the
  failing status ends the script ("aborting 'source ...'");
- `CMD -z` prints "CMD: unknown option z" before the same usage (for the
  commands that parse their options with the contract option parser);
- its help page ("Command CMD: ...") has the same usage line and one block
  for each option of -h, headed by the option, whose lines before
  "Values: " are what -h prints for it (spaces and tabs aside).
The help pages' exact text is the command page's (docs/commands.md, checked
by the docs test).
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import commands_doc  # noqa: E402


def run_script(zelk, lines, name="case.cmd"):
    """(output, error stream) of the tool running `lines` with -source, in an
    empty folder with an empty home."""
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, name), "w") as f:
            f.write("\n".join(lines) + "\n")
        env = dict(os.environ, HOME=work)
        out = subprocess.run([zelk, "-quiet", "-source", name], cwd=work, env=env, input="quit\n",
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
        return out.stdout, out.stderr


def words(text):
    return " ".join(text.split())


def blocks(page):
    """The option blocks of a help page: (head, the lines before "Values: ")."""
    found = []
    for i, line in enumerate(page):
        if line.startswith("    -") and i + 1 < len(page) and page[i + 1] == "":
            lines = []
            for rest in page[i + 2:]:
                if rest.startswith("    Values: ") or not rest.startswith("    "):
                    break
                lines.append(rest.strip())
            found.append((line.strip(), lines))
    return found


def check(zelk, name, page, failures):
    def fail(what):
        failures.append("%s: %s" % (name, what))

    out, err = run_script(zelk, [name + " -h"])
    abort = "aborting 'source case.cmd'\n"
    if not err.endswith(abort):
        fail("-h does not end the script:\n" + err)
    usage = err[:-len(abort)] if err.endswith(abort) else err
    # The usage goes to the error stream, or all of it to the output (the
    # commands that page their output); the lines of -T of
    # zelk_check_validation_prop go to the output.
    printed = usage + out
    first = printed.split("\n", 1)[0]
    if not first.startswith("usage: %s " % name):
        fail("-h does not start with its usage line:\n" + printed)
    options = [line for line in printed.split("\n")[1:] if line.lstrip().startswith("-")]
    if not options:
        fail("-h lists no option:\n" + usage)

    if name not in OWN_SCANNERS:
        zout, zerr = run_script(zelk, [name + " -z"])
        if zerr != "%s: unknown option z\n" % name + usage + abort or zout != out:
            fail("-z does not print the unknown option and the usage:\n" + zerr)

    if not page or not page[0].startswith("Command %s: " % name):
        fail("the help page does not start with its title:\n" + "\n".join(page[:3]))
    if first.rstrip() not in page:
        fail("the help page has not the usage line %r" % first)
    if "Command options:" not in page:
        fail("the help page has no options")
    found = blocks(page)
    if len(found) != len(options):
        fail("the help page has %d options, -h %d:\n%s" % (len(found), len(options), usage))
    shown = words(printed)
    for head, lines in found:
        if words(" ".join([head] + lines)) not in shown:
            fail("-h has not the lines of %s:\n%s" % (head, "\n".join(lines)))


# The commands that scan their options themselves (an unknown option is
# reported in their own words).
OWN_SCANNERS = ("zelk_show_traces", "zelk_check_ltlspec_on_trace", "_recept_edit_uncontrollables",
                "_recept_check_receptiveness")


def given_pages():
    """The commands whose records give their help page as one text."""
    names = set()
    for folder, dirs, files in os.walk(os.path.join(ROOT, "zelk")):
        for f in files:
            if f.endswith(".cpp"):
                with open(os.path.join(folder, f)) as src:
                    for m in commands_doc.RECORD.finditer(src.read()):
                        if ".help_text = " in m.group(0):
                            names.add(m.group(2))
    return names


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    zelk = os.path.abspath(argv[1])
    # Pages given as one text are the tool's as they stand, not made from -h.
    # Commands without a help entry have no page to compare.
    keys = commands_doc.help_keys()
    names = [name for name, _ in commands_doc.registered_tasks()
             if name not in given_pages() and keys.get(name, (name,))[0] is not None]
    pages = commands_doc.help_pages(zelk, names)
    failures = []
    for name in names:
        check(zelk, name, pages.get(name, []), failures)
    for f in failures:
        print(f)
    print("%d commands, %d failures" % (len(names), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
