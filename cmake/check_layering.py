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


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root', required=True)
    ap.add_argument('--area', action='append', default=[])
    args = ap.parse_args(argv)
    areas = parse_areas(args.area)
    allowed = closure(areas)
    prefixes = [(d, name) for name, (dirs, _) in areas.items() for d in dirs]
    faults = []
    for name, (dirs, _) in sorted(areas.items()):
        for d in dirs:
            for base, _, files in os.walk(os.path.join(args.root, d)):
                for f in sorted(files):
                    if not f.endswith(SUFFIXES):
                        continue
                    path = os.path.join(base, f)
                    rel = os.path.relpath(path, args.root)
                    with open(path, encoding='utf-8', errors='replace') as fh:
                        for lineno, line in enumerate(fh, 1):
                            m = INCLUDE.match(line)
                            if not m:
                                continue
                            target = owner(m.group(1), prefixes)
                            if target is not None and target not in allowed[name]:
                                faults.append('%s:%d: area %s includes "%s" of area %s, which it does not build on'
                                              % (rel, lineno, name, m.group(1), target))
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        print('layering: %d include(s) against the area layering (see DEPENDS in CMakeLists.txt)' % len(faults),
              file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
