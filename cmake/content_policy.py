#!/usr/bin/env python3
"""Writes the site's page: the page's source with the SHA-256 of its one
inline script put into its content policy, in place of @INLINE_SCRIPT_HASH@,
so that the policy allows exactly the script as built.

Usage: content_policy.py SOURCE_HTML OUTPUT_HTML
"""
import base64
import hashlib
import re
import sys

PLACEHOLDER = "@INLINE_SCRIPT_HASH@"


def main():
    source, output = sys.argv[1:3]
    with open(source, encoding="utf-8", newline="") as file:
        page = file.read()
    # A browser hashes the text between <script> and </script>, as it stands.
    scripts = re.findall(r"<script>(.*?)</script>", page, re.S)
    if len(scripts) != 1 or page.count(PLACEHOLDER) != 1:
        sys.exit(f"{source}: wanted one inline <script> and one {PLACEHOLDER}, "
                 f"found {len(scripts)} and {page.count(PLACEHOLDER)}")
    digest = base64.b64encode(hashlib.sha256(scripts[0].encode("utf-8")).digest()).decode()
    with open(output, "w", encoding="utf-8", newline="") as file:
        file.write(page.replace(PLACEHOLDER, f"'sha256-{digest}'"))


if __name__ == "__main__":
    main()
