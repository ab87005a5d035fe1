#!/usr/bin/env python3
"""Builds the Windows installer with wixl from packaging/quorvane.wxs, and a
SHA-256 checksum file beside it in the format `sha256sum -c` reads.

The same inputs give the same bytes:
- the product code is fixed for each version (derived from it);
- the files go into the package's cabinet dated by the release date, the
  zip's (SOURCE_DATE_EPOCH, which the build sets);
- wixl dates the package itself (created, last saved) by the clock: both
  times are replaced by the release date;
- wixl gives every package a random package code, which is replaced by one
  derived from the version and the files in the package: the same package
  keeps its code, a changed one gets a new code, as Windows Installer wants.

Usage: SOURCE_DATE_EPOCH=SECONDS make_msi.py SOURCE_DIR MSI VERSION EXE ICON [FILE=NAME...]

Each FILE goes into the package as NAME (a text file with Windows line
breaks); the .wxs names them.
"""
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_zip import for_windows, release_date, write_checksum  # noqa: E402

# The namespace of the codes derived here; never to change.
NAMESPACE = uuid.UUID("5b0c7a52-3f64-4f0e-9a55-6f1b0d3c8e21")
GUID = re.compile(rb"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}")


def braced(code):
    return "{" + str(code).upper() + "}"


def filetime(seconds):
    """Windows' time: 100 ns steps since 1601-01-01."""
    return int((seconds + 11644473600) * 10_000_000)


def redate(package, start, end, date):
    """Replaces every 8-byte time between start and end (the wixl run, a
    second either side) by date. No other 8 bytes of the package come near
    such a narrow range."""
    low, high = filetime(start - 1), filetime(end + 1)
    dated = bytearray(package)
    for offset in range(len(dated) - 7):
        if low <= int.from_bytes(dated[offset:offset + 8], "little") <= high:
            dated[offset:offset + 8] = filetime(date).to_bytes(8, "little")
    return bytes(dated)


def main():
    source_dir, msi_path, version, exe, icon, *documents = sys.argv[1:]
    source_dir, msi_path, exe, icon = map(os.path.abspath, (source_dir, msi_path, exe, icon))
    product_code = uuid.uuid5(NAMESPACE, f"product {version}")
    contents = {}
    for path, name in [(exe, "quorvane.exe"), (icon, "quorvane.ico")] + [
            document.split("=", 1) for document in documents]:
        with open(path, "rb") as file:
            contents[name] = for_windows(name, file.read())
    digest = hashlib.sha256()
    for data in contents.values():
        digest.update(data)
    package_code = uuid.uuid5(NAMESPACE, f"package {version} {digest.hexdigest()}")

    # wixl takes sources relative to the folder it runs in.
    date = release_date()
    with tempfile.TemporaryDirectory() as staging:
        for name, data in contents.items():
            with open(os.path.join(staging, name), "wb") as file:
                file.write(data)
            os.utime(os.path.join(staging, name), (date, date))
        start = time.time()
        subprocess.run(["wixl", "--arch", "x64", "--output", msi_path,
                        "--define", f"Version={version}",
                        "--define", f"ProductCode={product_code}",
                        os.path.join(source_dir, "packaging", "quorvane.wxs")],
                       cwd=staging, check=True)
        end = time.time()

    # The package code is the one code in the package that wixl chose itself;
    # the new one has the same length, so the summary stream keeps its layout.
    with open(msi_path, "rb") as file:
        package = file.read()
    with open(os.path.join(source_dir, "packaging", "quorvane.wxs"), "rb") as file:
        ours = {code.upper() for code in re.findall(rb"[0-9a-fA-F-]{36}", file.read())}
    ours.add(str(product_code).upper().encode())
    chosen = {code for code in GUID.findall(package) if code[1:-1] not in ours}
    if len(chosen) != 1:
        sys.exit(f"expected one package code chosen by wixl, found {sorted(chosen)}")
    package = package.replace(chosen.pop(), braced(package_code).encode())
    package = redate(package, start, end, date)
    with open(msi_path, "wb") as file:
        file.write(package)
    write_checksum(msi_path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
