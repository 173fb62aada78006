#!/usr/bin/env python3
"""Every relative link in the README and docs/ leads somewhere: the file or folder exists,
and a #fragment names a heading of the page it points to (GitHub's anchors: lower case,
punctuation dropped, spaces to hyphens).

    links_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def anchors(page):
    names = set()
    for line in page.read_text(encoding="utf-8").splitlines():
        match = HEADING.match(line)
        if match:
            text = re.sub(r"[^\w\- ]", "", match.group(1).lower())
            names.add(text.replace(" ", "-"))
    return names


def broken_links(page, root):
    text = page.read_text(encoding="utf-8")
    # Code spans and blocks hold commands, not links.
    text = re.sub(r"```.*?```", "", text, flags=re.S)
    text = re.sub(r"`[^`]*`", "", text)
    for target in LINK.findall(text):
        if re.match(r"[a-z]+:", target):
            continue  # a web address or mailto: left to the reader
        path, _, fragment = target.partition("#")
        goal = (page.parent / path).resolve() if path else page
        if root not in goal.parents and goal != root:
            yield f"{target}: leads outside the source tree"
        elif not goal.exists():
            yield f"{target}: no such file or folder"
        elif fragment and goal.suffix == ".md" and fragment not in anchors(goal):
            yield f"{target}: {goal.name} has no heading #{fragment}"


def main():
    root = pathlib.Path(sys.argv[1]).resolve()
    pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
    problems = [f"{page.relative_to(root)}: {problem}"
                for page in pages for problem in broken_links(page, root)]
    for problem in problems:
        print(problem)
    print(f"{len(pages)} pages read, {len(problems)} broken links")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
