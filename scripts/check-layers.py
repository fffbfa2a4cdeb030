#!/usr/bin/env python3
"""Checks the floors of cmake/Layers.txt over the source tree.

Fails (exit 1, one line per finding) when a file includes a header of its own floor or
of a higher one, when a file includes a JUCE module its entry may not use, when a
library links a library of its own floor or above, or when a file includes from a
folder whose library its own library does not link (directly or through others).

    check-layers.py --source DIR [--links FILE] [--extra-root DIR]
                    [--expect-violation PATH]

--links names the file the build writes (one "library: linked..." line per library);
without it the link rules are not checked. --extra-root adds a tree laid out like the
source tree (a planted file, say). --expect-violation turns the check round: it passes
only when a finding names that file, which proves that the check still bites.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")
JUCE_CORE_MODULES = {
    "juce_core", "juce_events", "juce_data_structures",
    "juce_audio_basics", "juce_audio_formats", "juce_cryptography",
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


class Entry:
    def __init__(self, prefix, floor, library, juce):
        self.prefix, self.floor, self.library, self.juce = prefix, int(floor), library, juce


def read_table(path):
    entries = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.split("#", 1)[0].strip()
            if line:
                prefix, floor, library, juce = line.split()
                entries.append(Entry(prefix, floor, library, juce))
    return entries


def entry_of(path, entries):
    best = None
    for entry in entries:
        if path.startswith(entry.prefix) and (best is None or len(entry.prefix) > len(best.prefix)):
            best = entry
    return best


def read_links(path):
    links, gui = {}, True
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            if line.startswith("# gui-libraries:"):
                gui = line.split(":", 1)[1].strip().upper() in ("ON", "TRUE", "1", "YES")
            elif ":" in line:
                name, linked = line.split(":", 1)
                links[name.strip()] = [item for item in linked.split() if item]
    return links, gui


def closure(library, links):
    seen, stack = set(), [library]
    while stack:
        for linked in links.get(stack.pop(), []):
            if linked not in seen:
                seen.add(linked)
                stack.append(linked)
    return seen


def source_files(root, entries):
    tops = sorted({entry.prefix.split("/", 1)[0] for entry in entries})
    for top in tops:
        folder = os.path.join(root, top)
        for directory, _, names in sorted(os.walk(folder)):
            for name in sorted(names):
                if name.endswith(SOURCE_SUFFIXES):
                    full = os.path.join(directory, name)
                    yield os.path.relpath(full, root).replace(os.sep, "/"), full


def check(source, entries, links, gui, extra_root):
    findings = []
    roots = [source] + ([extra_root] if extra_root else [])

    for root in roots:
        for relative, full in source_files(root, entries):
            own = entry_of(relative, entries)
            with open(full, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, header = match.groups()
                    where = f"{relative}:{number}"

                    if kind == "<":
                        module = header.split("/", 1)[0]
                        if module.startswith("juce_"):
                            if own.juce == "none":
                                findings.append(f"{where}: {relative} includes {header}, but {own.prefix} uses no JUCE")
                            elif own.juce == "core" and module not in JUCE_CORE_MODULES:
                                findings.append(f"{where}: {relative} includes {header}, a GUI module, but {own.prefix} uses JUCE's core modules only")
                        continue

                    target = entry_of(header, entries)
                    if target is None or target is own:
                        continue
                    if target.floor >= own.floor:
                        findings.append(f"{where}: {relative} includes {header}: {own.prefix} (floor {own.floor}) may not include {target.prefix} (floor {target.floor})")
                    elif links is not None and own.library in links and target.library != "-":
                        if target.library not in closure(own.library, links):
                            findings.append(f"{where}: {relative} includes {header}, but {own.library} does not link {target.library}")

    if links is not None:
        floors = {e.library: e.floor for e in entries}
        for library, linked in sorted(links.items()):
            if library not in floors:
                continue
            for other in linked:
                if other in floors and other != library and floors[other] >= floors[library]:
                    findings.append(f"{library} (floor {floors[library]}) links {other} (floor {floors[other]})")
        for entry in entries:
            if entry.juce == "gui" and not gui:
                continue
            if entry.library != "-" and entry.library not in links and has_sources(source, entry, entries):
                findings.append(f"{entry.prefix} has sources but no library {entry.library} was configured")

    return findings


def has_sources(root, entry, entries):
    folder = os.path.join(root, entry.prefix)
    if not os.path.isdir(folder):
        return False
    for directory, _, names in os.walk(folder):
        for name in names:
            relative = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
            if name.endswith(".cpp") and entry_of(relative, entries) is entry:
                return True
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--table")
    parser.add_argument("--links")
    parser.add_argument("--extra-root")
    parser.add_argument("--expect-violation")
    arguments = parser.parse_args()

    table = arguments.table or os.path.join(arguments.source, "cmake", "Layers.txt")
    entries = read_table(table)
    links, gui = read_links(arguments.links) if arguments.links else (None, True)
    findings = check(arguments.source, entries, links, gui, arguments.extra_root)

    for finding in findings:
        print(finding)

    if arguments.expect_violation:
        caught = any(finding.startswith(arguments.expect_violation + ":") for finding in findings)
        print("the planted include was caught" if caught else f"no finding names {arguments.expect_violation}")
        return 0 if caught else 1

    if not findings:
        print(f"every include and link keeps to the floors of {os.path.relpath(table, arguments.source)}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
