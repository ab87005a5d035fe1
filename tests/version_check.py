#!/usr/bin/env python3
"""The version is set once, by CMake's project(VERSION); the texts that cannot
be made from it must agree with it, so that a new version that forgets one of
them fails here:
- the latest entry of packaging/changelog (the Debian package's changelog);
- the banner title in src/dialogue/catalogue.h (a text of the program's own);
- every release file name in README.md and CONTRIBUTING.md
  (quorvane-2.0-win64.zip, quorvane_2.0_amd64.deb and the like).

Usage: version_check.py VERSION SOURCE_DIR
"""
import os
import re
import sys


def read(source_dir, name):
    with open(os.path.join(source_dir, name), encoding="utf-8") as file:
        return file.read()


def disagreements(version, source_dir):
    """Each text that names another version, as "file: what it says"."""
    found = []
    latest = re.match(r"quorvane \(([^)]+)\)", read(source_dir, "packaging/changelog"))
    # A Debian revision (2.0-1) may follow the version.
    if not latest or latest.group(1).split("-")[0] != version:
        found.append(f"packaging/changelog: {latest.group(0) if latest else 'no entry'}")
    banner = re.search(r'banner_title = "QuorvaneV([^"]*)"', read(source_dir, "src/dialogue/catalogue.h"))
    if not banner or banner.group(1) != version:
        found.append(f"src/dialogue/catalogue.h: {banner.group(0) if banner else 'no banner title'}")
    for document in ("README.md", "CONTRIBUTING.md"):
        for name in sorted(set(re.findall(r"quorvane[-_]([0-9][0-9.]*[0-9])[-_]", read(source_dir, document)))):
            if name != version:
                found.append(f"{document}: a release named for version {name}")
    return found


def main():
    version, source_dir = sys.argv[1:]
    found = disagreements(version, source_dir)
    for line in found:
        print(f"not version {version}: {line}")
    if not found:
        print(f"ok   the changelog, the banner, the README and the guide name version {version}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
