"""Every patch the README shows, run as it says (from the repository's root), serves a page
with something to see: the patch files it names, the default example of run.sh, and the patch
written out in the README itself.

usage: readme_examples_test.py SOURCE_DIR BINARY_DIR"""

import html.parser
import json
import os
import re
import sys
import tempfile

from example_support import Process, fetch, free_port, patch_on_port, wait_until


class VisibleText(html.parser.HTMLParser):
    """The text a browser shows: everything outside tags, scripts and styles."""

    def __init__(self):
        super().__init__()
        self.hidden = 0
        self.parts = []

    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style", "title"):
            self.hidden += 1

    def handle_endtag(self, tag):
        if tag in ("script", "style", "title") and self.hidden:
            self.hidden -= 1

    def handle_data(self, data):
        if not self.hidden:
            self.parts.append(data)

    def text(self):
        return " ".join(" ".join(self.parts).split())


def readme_patches(source):
    """(where it comes from, patch) for each patch the README shows or names."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    named = {"examples/served/served.json"}  # what ./run.sh runs without a patch file
    named.update(re.findall(r"examples/[\w/.-]+\.json", readme))
    patches = []
    for name in sorted(named):
        patches.append((name, os.path.join(source, name)))
    blocks = re.findall(r"```json\n(.*?)```", readme, re.S)
    with tempfile.TemporaryDirectory(prefix="pm-readme-") as folder:
        for i, block in enumerate(blocks):
            path = os.path.join(folder, f"block{i}.json")
            with open(path, "w", encoding="utf-8") as f:
                f.write(block)
            patches.append((f"README's patch block {i + 1}", path))
        # Moved to free ports while the files still exist.
        return [(where, patch_on_port(path, free_port())) for where, path in patches]


def served_text(source, binary, patch):
    """The visible text of the patch's page, or a reason why there is none."""
    ports = [m["content"]["port"] for m in patch["modules"] if m["class"] == "XServer2"]
    if not ports:
        return None, "no XServer2 in the patch"
    with tempfile.TemporaryDirectory(prefix="pm-readme-") as folder:
        patch_file = os.path.join(folder, "patch.json")
        with open(patch_file, "w", encoding="utf-8") as f:
            json.dump(patch, f)
        errors = os.path.join(folder, "stderr.txt")
        with Process([os.path.join(binary, "bin/patchhost"), patch_file], cwd=source,
                     stderr_path=errors) as host:
            url = f"http://127.0.0.1:{ports[0]}/h"
            # The page may be empty for a moment while the template is read.
            page = wait_until(lambda: (fetch(url) or "").strip(), 10)
            host.quit()
        with open(errors, encoding="utf-8", errors="replace") as f:
            complaints = [line for line in f if line.startswith(("error", "patchhost:"))]
    if complaints:
        return None, "patchhost complained: " + "".join(complaints)
    parser = VisibleText()
    parser.feed(page or "")
    return parser.text(), None


def main():
    source, binary = sys.argv[1], sys.argv[2]
    patches = readme_patches(source)
    failures = 0
    if not any(where.startswith("README's patch block") for where, _ in patches):
        failures += 1
        print("FAIL: the README shows no patch file")
    for where, patch in patches:
        text, problem = served_text(source, binary, patch)
        if problem or not text:
            failures += 1
            print(f"FAIL: {where}: {problem or 'the page shows nothing'}")
        else:
            print(f"{where}: {text[:60]!r}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
