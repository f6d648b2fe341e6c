#!/usr/bin/env python3
"""Times how long headless Chromium takes to load and draw pages (a survey's index.html and
map.svg, say): from the navigation to the second animation frame after the load event, and then
to a screenshot of the whole page, each page in a fresh tab. Prints the size and the times.

    bench/time_pages.py PAGE...
"""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pictures", "tests"))
import chromium  # noqa: E402


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    with chromium.Chromium(timeout=120.0) as browser, tempfile.TemporaryDirectory() as scratch:
        for path in sys.argv[1:]:
            page = browser.open(1100, 800)
            start = time.monotonic()
            problems = page.load(chromium.file_url(path))
            drawn = time.monotonic()
            width, height = page.screenshot(os.path.join(scratch, "page.png"))
            shot = time.monotonic()
            print(f"{path}: {os.path.getsize(path) / 1e6:.2f} MB, drawn in {drawn - start:.2f} s, "
                  f"{width}x{height} screenshot after {shot - start:.2f} s" + (f"; {problems}" if problems else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
