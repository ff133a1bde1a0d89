#!/usr/bin/env python3
"""Loads qrxdiff's comparison page in headless Chromium and checks it
against the two reports and the comparison (qrxdiff --format json).

usage: check_diff_page.py PAGE.html --old OLD.json --new NEW.json --diff DIFF.json
                          [--screenshot OUT.png] [--size WxH] [--browser PATH]

Every block of either link must be drawn, the old link's row above the new
one's, each to scale as on the report page (check_page.py's checks), with
exactly the changed sections marked; a block missing on one side says so.
The tables must hold the changed rows, largest change first, and sort by a
click. The page must fetch nothing and log no script error.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_page  # noqa: E402
import chromium  # noqa: E402
from check_page import Mismatch, expect  # noqa: E402

READ_PAIRS = r"""
Array.from(document.querySelectorAll(".block-pair")).map((pair) => ({
  page: Number(pair.dataset.page), name: pair.dataset.block,
  sides: Array.from(pair.children).map((child) => child.dataset.side),
  missing: Array.from(pair.querySelectorAll(".side-missing")).map((note) => note.dataset.side),
}))
"""


def changed_sections(diff):
    return sorted(s["name"] for s in diff["sections"]
                  if s["delta"] != 0 or s["oldLength"] is None or s["newLength"] is None
                  or s["oldRunAddress"] != s["newRunAddress"] or s["oldBlock"] != s["newBlock"]
                  or s["oldPage"] != s["newPage"])


def blocks_of(report):
    return [(p["page"], b) for p in report["memory"] for b in p["blocks"]]


def run(args):
    with open(args.old) as f:
        old = json.load(f)
    with open(args.new) as f:
        new = json.load(f)
    with open(args.diff) as f:
        diff = json.load(f)
    size = tuple(int(v) for v in args.size.split("x"))
    path = chromium.find_browser(args.browser)
    expect(path is not None, "no Chromium found")
    with chromium.Browser(path, size[0], size[1]) as browser:
        browser.open(args.page)
        drawn = browser.evaluate(check_page.READ_PAGE)
        expect(drawn["drawn"] == "yes", "the script did not finish drawing")
        data = json.loads(drawn["embedded"])
        expect(data["old"] == old and data["new"] == new, "the page's embedded reports differ from the files")
        expect(data["comparison"] == diff, "the page's embedded comparison differs from %s" % args.diff)
        expect(sorted(data["changedSections"]) == changed_sections(diff),
               "the page marks %s as changed, not %s" % (data["changedSections"], changed_sections(diff)))

        # Every block of either link, paired, old above new.
        sides = {"old": old, "new": new}
        wanted = []
        for report in (new, old):
            for page, block in blocks_of(report):
                if (page, block["name"]) not in wanted:
                    wanted.append((page, block["name"]))
        pairs = browser.evaluate(READ_PAIRS)
        expect(sorted((p["page"], p["name"]) for p in pairs) == sorted(wanted),
               "blocks drawn: %s, not %s" % ([(p["page"], p["name"]) for p in pairs], wanted))
        rows = iter(drawn["blocks"])
        boxes = 0
        marked = set()
        for pair in pairs:
            expect(pair["sides"] == ["old", "new"], "block %s shows %s, not old above new" % (pair["name"], pair["sides"]))
            for side in ("old", "new"):
                block = next((b for page, b in blocks_of(sides[side]) if page == pair["page"] and b["name"] == pair["name"]), None)
                if block is None:
                    expect(side in pair["missing"], "block %s is not in the %s link but no note says so" % (pair["name"], side))
                    continue
                row = next(rows)
                expect((row["page"], row["name"], row["side"]) == (pair["page"], pair["name"], side),
                       "row %s %s is drawn where %s of the %s link belongs" % (row["name"], row["side"], pair["name"], side))
                boxes += check_page.check_block(block, row, sides[side])
                for box in row["boxes"]:
                    expect(box["changed"] == (box["name"] in data["changedSections"]),
                           "section %s of the %s link is %smarked as changed" % (box["name"], side, "" if box["changed"] else "not "))
                    if box["changed"]:
                        marked.add(box["name"])
        print("drew %d blocks of the two links, %d section boxes; changed: %s" %
              (len(pairs), boxes, ", ".join(sorted(marked)) or "none"))

        # The tables: the changed blocks, largest change first; a click sorts.
        changed_blocks = [b for b in diff["blocks"] if b["delta"] != 0 or b["oldUsed"] is None or b["newUsed"] is None]
        cells = browser.evaluate("Array.from(document.querySelectorAll('#blocks-table tbody tr'))"
                                 ".map(r => [r.cells[1].textContent, r.cells[4].textContent])")
        order = sorted(changed_blocks, key=lambda b: -abs(b["delta"]))
        expect([c[0] for c in cells] == [b["name"] for b in order],
               "the blocks table lists %s, not %s" % ([c[0] for c in cells], [b["name"] for b in order]))
        check_page.click_header(browser, "#blocks-table", "Change")
        changes = [int(v) for v in check_page.column(browser, "#blocks-table", 4)]
        expect(changes == sorted(changes), "blocks sorted by change read %s" % changes)
        tables = browser.evaluate("Array.from(document.querySelectorAll('#changes table')).map(t => t.id)")
        print("tables: %s; sorted blocks by change" % ", ".join(tables))

        if args.screenshot:
            browser.evaluate("window.scrollTo(0, 0)")
            check_page.check_screenshot(browser.screenshot(), size, args.screenshot)
        check_page.check_self_contained(browser, args.page)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--old", required=True)
    parser.add_argument("--new", required=True)
    parser.add_argument("--diff", required=True)
    parser.add_argument("--screenshot")
    parser.add_argument("--size", default="1280x900")
    parser.add_argument("--browser")
    args = parser.parse_args()
    try:
        run(args)
    except (Mismatch, chromium.BrowserError) as error:
        print("error: %s" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
