#!/usr/bin/env python3
"""The Windows zip as a user unpacks it: the exe and README.txt, nothing else;
the exe is the build's; the read-me opens in Notepad on any Windows (UTF-8
with a byte-order mark, CR LF line breaks) and says how answers are read.

Usage: windows_zip.py ZIP EXE
"""
import sys
import zipfile


def main():
    zip_path, exe = sys.argv[1:]
    with zipfile.ZipFile(zip_path) as archive:
        assert sorted(archive.namelist()) == ["README.txt", "quorvane.exe"], archive.namelist()
        with open(exe, "rb") as file:
            assert archive.read("quorvane.exe") == file.read(), "the zipped exe is not the build's"
        readme = archive.read("README.txt")
    assert readme.startswith(b"\xef\xbb\xbf"), "README.txt has no byte-order mark"
    assert readme.count(b"\n") == readme.count(b"\r\n"), "README.txt has a line break without CR"
    text = readme.decode("utf-8-sig")
    assert "如何输入" in text and "How answers are read" in text, "README.txt says nothing of answers"
    print("ok   the zip holds the exe and a read-me that Notepad shows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
