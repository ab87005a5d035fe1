#!/usr/bin/env python3
"""Packs a release (the Windows one, the web site): a zip whose bytes depend
only on the files in it, and a SHA-256 checksum file beside it in the format
`sha256sum -c` reads.

Every entry lies in one folder named after the zip (quorvane-VERSION-win64/), so
that unpacking gives one folder to run from and to delete. Text files get
Windows line breaks. Every entry carries one fixed date and no other time,
owner or extra field: the release date, SOURCE_DATE_EPOCH, which the build sets
(cmake/release_date.cmake), and no earlier than 1980-01-01, the earliest date
a zip can hold.

Usage: SOURCE_DATE_EPOCH=SECONDS make_zip.py ZIP FILE[=NAME_IN_FOLDER]...
"""
import datetime
import hashlib
import os
import sys
import zipfile

EARLIEST_ZIP_DATE = 315532800  # 1980-01-01 00:00:00 UTC


def release_date():
    return max(int(os.environ["SOURCE_DATE_EPOCH"]), EARLIEST_ZIP_DATE)


def for_windows(name, data):
    """The bytes to ship: a text file's line breaks become CR LF."""
    if name.endswith(".txt"):
        return data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
    return data


def write_checksum(path):
    """Writes PATH.sha256 as `sha256sum` would, and prints the same line."""
    with open(path, "rb") as file:
        digest = hashlib.sha256(file.read()).hexdigest()
    with open(path + ".sha256", "w", encoding="ascii") as file:
        file.write(f"{digest}  {os.path.basename(path)}\n")
    print(f"{digest}  {path}")


def main():
    zip_path, *members = sys.argv[1:]
    stamp = datetime.datetime.fromtimestamp(release_date(), datetime.timezone.utc)
    folder = os.path.basename(zip_path).removesuffix(".zip")
    with zipfile.ZipFile(zip_path, "w") as archive:
        for member in members:
            path, _, name = member.partition("=")
            name = name or os.path.basename(path)
            entry = zipfile.ZipInfo(f"{folder}/{name}", stamp.timetuple()[:6])
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so the mode below is read as such
            mode = 0o755 if path.endswith(".exe") else 0o644
            entry.external_attr = (0o100000 | mode) << 16
            with open(path, "rb") as file:
                archive.writestr(entry, for_windows(name, file.read()), compresslevel=9)
    write_checksum(zip_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
