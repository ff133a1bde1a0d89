#!/usr/bin/env python3
"""Opens pages one after another in one headless Chromium and checks that
each had finished loading when Browser.open returned: its document complete,
its load event over, its own title shown.

usage: check_session.py PAGE.html... [--browser PATH]

Prints one line per page and ends with status 1 at the first page that was
not loaded yet; a second page that waited on the first one's load event
shows up here.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

READ_STATE = r"""
(() => {
  const navigation = performance.getEntriesByType("navigation")[0];
  return { title: document.title, ready: document.readyState,
           loadEnded: navigation !== undefined && navigation.loadEventEnd > 0 };
})()
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pages", nargs="+")
    parser.add_argument("--browser")
    args = parser.parse_args()
    path = chromium.find_browser(args.browser)
    if path is None:
        print("error: no Chromium found")
        return 1
    try:
        with chromium.Browser(path, 800, 600) as browser:
            for page in args.pages:
                browser.open(page)
                state = browser.evaluate(READ_STATE)
                loaded = state["ready"] == "complete" and state["loadEnded"]
                print("%s: title %r, %s" % (os.path.basename(page), state["title"],
                                             "loaded" if loaded else "still " + state["ready"]))
                if not loaded:
                    print("error: open() returned before %s had loaded" % page)
                    return 1
    except chromium.BrowserError as error:
        print("error: %s" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
