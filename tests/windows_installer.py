#!/usr/bin/env python3
"""Installs the Windows installer under Wine, in a fresh prefix of its own, as
a user would, and uninstalls it:

- `msiexec /i … /qn` puts exactly the exe (the zip's, byte for byte), the
  licence and the third-party notices in
  %LOCALAPPDATA%\\Programs\\Quorvane and the shortcut "Quorvane" in the user's
  Start menu, with the icon in Windows Installer's own store for the
  Add/Remove Programs entry; nothing under Program Files;
- the entry carries the name, the version and the maker;
- the installed exe answers the deposit transcript;
- `msiexec /x … /qn` removes every file, folder and registry value the
  install added (but Windows Installer's own folders).

Usage: windows_installer.py MSI EXE ICON VERSION
"""
import filecmp
import glob
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transcripts  # noqa: E402

# Folders that Windows Installer keeps for itself: its cache of packages, and
# the per-user folder that holds its store of icons.
INSTALLER_OWN = ("windows/Installer", "AppData/Roaming/Microsoft/Installer")


def files_of(drive):
    found = set()
    for folder, folders, names in os.walk(drive):
        for name in folders + names:
            path = os.path.relpath(os.path.join(folder, name), drive)
            if not any(own in path for own in INSTALLER_OWN):
                found.add(path)
    return found


def registry(prefix):
    text = ""
    for hive in ("system.reg", "user.reg"):
        with open(os.path.join(prefix, hive), encoding="utf-8", errors="replace") as file:
            text += file.read()
    return text


def msiexec(environment, *arguments):
    subprocess.run(["wine", "msiexec", *arguments], env=environment, check=True,
                   stdin=subprocess.DEVNULL)
    # The registry reaches its files when the server ends.
    subprocess.run(["wineserver", "-w"], env=environment, check=True)


def main():
    msi, exe, icon = (os.path.abspath(path) for path in sys.argv[1:4])
    version = sys.argv[4]
    here = os.path.dirname(os.path.abspath(__file__))
    banner, pause, cases = transcripts.parse(os.path.join(here, "transcripts.txt"), "windows")
    deposit = next(case for case in cases if case["name"] == "deposit total")

    with tempfile.TemporaryDirectory() as prefix:
        # winemenubuilder would copy the shortcut into the desktop's menus,
        # outside the prefix.
        environment = {**os.environ, "WINEPREFIX": prefix, "WINEDEBUG": "-all",
                       "WINEDLLOVERRIDES": "winemenubuilder.exe=d"}
        subprocess.run(["wineboot", "-i"], env=environment, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=environment, check=True)
        drive = os.path.join(prefix, "drive_c")
        before = files_of(drive)

        msiexec(environment, "/i", msi, "/qn")
        added = files_of(drive) - before
        user = next(path for path in glob.glob(os.path.join(drive, "users", "*", "AppData"))
                    if "Public" not in path)
        user = os.path.relpath(os.path.dirname(user), drive)
        wanted = {f"{user}/AppData/Local/Programs",
                  f"{user}/AppData/Local/Programs/Quorvane",
                  f"{user}/AppData/Local/Programs/Quorvane/quorvane.exe",
                  f"{user}/AppData/Local/Programs/Quorvane/LICENSE.txt",
                  f"{user}/AppData/Local/Programs/Quorvane/THIRD-PARTY-NOTICES.txt",
                  f"{user}/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quorvane.lnk"}
        assert added == wanted, f"the install added {sorted(added)}"
        installed = os.path.join(drive, user, "AppData/Local/Programs/Quorvane/quorvane.exe")
        assert filecmp.cmp(installed, exe, shallow=False), "the installed exe is not the zip's"
        print("ok   installs the exe, its licence and notices, and the Start menu shortcut,"
              " nothing under Program Files")

        icons = glob.glob(os.path.join(drive, user, "AppData/Roaming/Microsoft/Installer/*/quorvane.ico"))
        assert len(icons) == 1 and filecmp.cmp(icons[0], icon, shallow=False), icons
        entries = registry(prefix)
        entry = entries[entries.index('"DisplayName"="Quorvane"') - 600:][:1500]
        for value in (f'"DisplayVersion"="{version}"', '"Publisher"="Quorvane project"'):
            assert value in entry, f"no {value} in the Add/Remove Programs entry: {entry}"
        print("ok   Add/Remove Programs entry with the icon, the name and the version")

        wine = ["env", f"WINEPREFIX={prefix}", "WINEDEBUG=-all", "wine"]
        output, status, _ = transcripts.run(wine + [installed], deposit)
        assert output == transcripts.expected_output(banner, pause, deposit, b"\r\n"), output
        assert status == 0, f"exit status {status}"
        print("ok   the installed exe answers the deposit transcript")

        msiexec(environment, "/x", msi, "/qn")
        assert files_of(drive) == before, f"left behind: {sorted(files_of(drive) - before)}"
        assert "Quorvane" not in registry(prefix), "registry values left behind"
        print("ok   uninstalls every file, folder and registry value")
        subprocess.run(["wineserver", "-k"], env=environment)
    return 0


if __name__ == "__main__":
    sys.exit(main())
