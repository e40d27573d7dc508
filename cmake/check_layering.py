#!/usr/bin/env python3
"""Holds every include line of the area libraries against their layering.

Each --area NAME=DIR,DIR...:DEP,DEP... names an area, the folders below the
source root that hold it and the areas it builds on. A file of an area may
include its own area's headers and those of every area it builds on,
directly or through the areas those build on; an include of any other
area's header (one that runs up the layers, or across to an area it does
not build on) is reported with file, line and areas, and the check exits 1.
Includes that name no area folder (the standard library, system headers,
generated headers of the same area) are not looked at.

Inside an area the folders are layers too. Each --floors NAME=ENTRY,...|ENTRY,...
gives an area's floors, lowest first, separated by '|'; an entry is a folder
or a file without its suffix (a source with its header), and a file stands
on the floor of the longest entry that holds it. A file may include what
stands on its own floor or lower; an include of a higher floor is reported,
unless an --allow FILE>INCLUDE names it as a kept exception. Every file of a
floored area must stand on a floor, and every exception must still occur.
--self-test runs the check on a small tree of its own.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUFFIXES = ('.cpp', '.c', '.h', '.hpp', '.def', '.inc', '.l', '.y')


def parse_areas(entries):
    areas = {}
    for entry in entries:
        name, _, rest = entry.partition('=')
        dirs, _, deps = rest.partition(':')
        areas[name] = ([d.strip('/') for d in dirs.split(',') if d], [d for d in deps.split(',') if d])
    return areas


def closure(areas):
    """The areas each area may include: itself and all it builds on."""
    allowed = {}

    def visit(name, path):
        if name in allowed:
            return allowed[name]
        if name in path:
            sys.exit('layering: the areas %s build on each other in a circle' % ' -> '.join(path + [name]))
        seen = {name}
        for dep in areas.get(name, ([], []))[1]:
            if dep not in areas:
                sys.exit('layering: area %s builds on %s, which is no area' % (name, dep))
            seen |= visit(dep, path + [name])
        allowed[name] = seen
        return seen

    for name in areas:
        visit(name, [])
    return allowed


def owner(path, prefixes):
    """The area whose folder holds PATH (the longest folder wins), or None."""
    best = None
    for prefix, name in prefixes:
        if (path == prefix or path.startswith(prefix + '/')) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, name)
    return best[1] if best else None


def parse_floors(entries, areas):
    """{area: [(entry, floor number), ...]} from NAME=ENTRY,...|ENTRY,... lines."""
    floors = {}
    for entry in entries:
        name, _, rest = entry.partition('=')
        if name not in areas:
            sys.exit('layering: floors given for %s, which is no area' % name)
        floors[name] = [(e.strip('/'), level) for level, floor in enumerate(rest.split('|'))
                        for e in floor.split(',') if e]
    return floors


def floor_of(path, floors):
    """The floor of the longest entry that holds PATH, with that entry, or None."""
    stem = os.path.splitext(path)[0]
    best = None
    for entry, level in floors:
        if (path.startswith(entry + '/') or stem == entry) and (best is None or len(entry) > len(best[0])):
            best = (entry, level)
    return best


def area_files(root, dirs):
    for d in dirs:
        for base, _, files in os.walk(os.path.join(root, d)):
            for f in sorted(files):
                if f.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(base, f), root)


def check(root, area_entries, floor_entries, allow_entries):
    """The faults of the tree under ROOT, one line each."""
    areas = parse_areas(area_entries)
    allowed = closure(areas)
    floors = parse_floors(floor_entries, areas)
    exceptions = set(tuple(a.split('>', 1)) for a in allow_entries)
    prefixes = [(d, name) for name, (dirs, _) in areas.items() for d in dirs]
    faults = []
    used = set()
    for name, (dirs, _) in sorted(areas.items()):
        own = floors.get(name)
        for rel in area_files(root, dirs):
            here = floor_of(rel, own) if own else None
            if own and here is None:
                faults.append('%s: stands on no floor of area %s (see its floors in cmake/Floors.cmake)' % (rel, name))
            with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as fh:
                for lineno, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    inc = m.group(1)
                    target = owner(inc, prefixes)
                    if target is not None and target not in allowed[name]:
                        faults.append('%s:%d: area %s includes "%s" of area %s, which it does not build on'
                                      % (rel, lineno, name, inc, target))
                    if here is None or target != name:
                        continue
                    there = floor_of(inc, own)
                    if there is None or there[1] <= here[1]:
                        continue
                    if (rel, inc) in exceptions:
                        used.add((rel, inc))
                        continue
                    faults.append('%s:%d: %s (floor %d of area %s) includes "%s" of %s, a higher floor'
                                  % (rel, lineno, here[0], here[1] + 1, name, inc, there[0]))
    for rel, inc in sorted(exceptions - used):
        faults.append('%s: the exception for "%s" no longer occurs; strike it from cmake/Floors.cmake' % (rel, inc))
    return faults


SELF_TEST = {
    'a/low/x.h': '',
    'a/low/y.cpp': '#include "a/low/x.h"\n',
    'a/mid.cpp': '#include "a/low/x.h"\n#include "a/mid.h"\n',
    'a/mid.h': '',
    'a/top/z.cpp': '#include "a/mid.h"\n#include "b/w.h"\n',
    'b/w.h': '',
}


def self_test():
    """Runs the check on a small tree: a clean one, then one fault of each kind."""
    import tempfile
    areas = ['b=b:', 'a=a:b']
    floors = ['a=a/low|a/mid|a/top']
    cases = [
        ('clean', {}, [], []),
        ('an include of a higher floor', {'a/low/y.cpp': '#include "a/mid.h"\n'}, [],
         ['a/low/y.cpp:1: a/low (floor 1 of area a) includes "a/mid.h" of a/mid, a higher floor']),
        ('an allowed exception', {'a/low/y.cpp': '#include "a/mid.h"\n'}, ['a/low/y.cpp>a/mid.h'], []),
        ('an exception that no longer occurs', {}, ['a/low/y.cpp>a/mid.h'],
         ['a/low/y.cpp: the exception for "a/mid.h" no longer occurs; strike it from cmake/Floors.cmake']),
        ('a file on no floor', {'a/other.cpp': ''}, [],
         ['a/other.cpp: stands on no floor of area a (see its floors in cmake/Floors.cmake)']),
        ('an include of an area not built on', {'b/w.h': '#include "a/mid.h"\n'}, [],
         ['b/w.h:1: area b includes "a/mid.h" of area a, which it does not build on']),
    ]
    failed = 0
    for title, change, allow, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in dict(SELF_TEST, **change).items():
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
                with open(os.path.join(root, rel), 'w') as fh:
                    fh.write(text)
            got = check(root, areas, floors, allow)
        if got != expected:
            failed += 1
            print('self-test %s: expected %r, got %r' % (title, expected, got), file=sys.stderr)
    return 1 if failed else 0


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root')
    ap.add_argument('--area', action='append', default=[])
    ap.add_argument('--floors', action='append', default=[])
    ap.add_argument('--allow', action='append', default=[])
    ap.add_argument('--self-test', action='store_true')
    args = ap.parse_args(argv)
    if args.self_test:
        return self_test()
    if not args.root:
        ap.error('--root is needed')
    faults = check(args.root, args.area, args.floors, args.allow)
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        print('layering: %d fault(s) against the area layering (DEPENDS in CMakeLists.txt) '
              'or the floors inside an area (cmake/Floors.cmake)' % len(faults), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
