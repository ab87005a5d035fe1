#!/usr/bin/env python3
"""The Windows zip as a user unpacks it: one folder named after the zip, with
the exe, README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt, nothing else;
the exe is the build's; the texts open in Notepad on any Windows (CR LF line
breaks, the read-me in UTF-8 with a byte-order mark); the read-me says how
answers are read and how to uninstall, the licence is MIT, and the notices
name the code of others that the exe contains.

Usage: windows_zip.py ZIP EXE
"""
import os
import sys
import zipfile

TEXTS = ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt")


def main():
    zip_path, exe = sys.argv[1:]
    folder = os.path.basename(zip_path).removesuffix(".zip")
    with zipfile.ZipFile(zip_path) as archive:
        wanted = sorted(f"{folder}/{name}" for name in ("quorvane.exe",) + TEXTS)
        assert sorted(archive.namelist()) == wanted, archive.namelist()
        with open(exe, "rb") as file:
            assert archive.read(f"{folder}/quorvane.exe") == file.read(), "the zipped exe is not the build's"
        texts = {name: archive.read(f"{folder}/{name}") for name in TEXTS}
    for name, data in texts.items():
        assert data.count(b"\n") == data.count(b"\r\n"), f"{name} has a line break without CR"
    assert texts["README.txt"].startswith(b"\xef\xbb\xbf"), "README.txt has no byte-order mark"
    readme = texts["README.txt"].decode("utf-8-sig")
    for needed in ("如何输入", "How answers are read", f"删除文件夹 {folder}", f"Delete the folder {folder}"):
        assert needed in readme, f"README.txt does not say {needed!r}"
    assert texts["LICENSE.txt"].startswith(b"MIT License\r\n"), "LICENSE.txt is not the MIT licence"
    notices = texts["THIRD-PARTY-NOTICES.txt"].decode("ascii")
    for project in ("fast_float", "mingw-w64 runtime", "winpthreads", "GCC runtime libraries"):
        assert project in notices, f"THIRD-PARTY-NOTICES.txt does not name {project}"
    print("ok   the zip holds one folder: the exe, a read-me, the licence and the notices")
    return 0


if __name__ == "__main__":
    sys.exit(main())
