#!/usr/bin/env python3
"""Loads a link report's HTML page in headless Chromium and checks that it
draws what its report says.

usage: check_page.py PAGE.html --report REPORT.json [--title NAME] [--interact] [--filter TEXT]
                     [--select SECTION] [--screenshot OUT.png] [--size WxH] [--browser PATH]

Every block, section and global symbol of the report must be drawn with its
address and size (the picture to scale, the tables in the map's notation),
an overflowing section must be marked, the page must fetch nothing and log
no script error. With --interact it also sorts and filters the tables,
clicks and hovers each section. Prints one line per thing checked and ends
with status 1 at the first difference.
"""
import argparse
import io
import json
import os
import sys

from PIL import Image, UnidentifiedImageError

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import chromium  # noqa: E402

TOLERANCE = 1.5  # pixels: boxes are laid out in fractions of a pixel
MIN_BOX_WIDTH = 5  # pixels, the minimum width of a section box in the page's style sheet

READ_PAGE = r"""
(() => {
  const rect = (node) => { const r = node.getBoundingClientRect(); return { left: r.left, right: r.right, width: r.width }; };
  const rows = (selector) => Array.from(document.querySelectorAll(selector + " tbody tr"))
    .filter((row) => !row.hidden).map((row) => Array.from(row.cells).map((cell) => cell.textContent.trim()));
  return {
    title: document.title,
    heading: document.querySelector("h1").textContent,
    drawn: document.documentElement.dataset.drawn || null,
    scriptError: document.documentElement.dataset.scriptError || null,
    embedded: document.getElementById("link-report").textContent,
    pages: Array.from(document.querySelectorAll(".page-picture")).map((p) => Number(p.dataset.page)),
    blocks: Array.from(document.querySelectorAll(".block-row")).map((row) => ({
      page: Number(row.dataset.page), name: row.dataset.block, side: row.dataset.side || null,
      label: row.querySelector(".block-label").textContent,
      band: rect(row.querySelector(".band")),
      beyond: row.querySelector(".beyond") ? rect(row.querySelector(".beyond")) : null,
      usage: row.querySelector(".usage-text").textContent,
      usageWarns: row.querySelector(".usage").classList.contains("full"),
      bar: rect(row.querySelector(".usage-bar")), fill: rect(row.querySelector(".usage-fill")),
      usageClass: row.querySelector(".usage").className,
      fillColour: getComputedStyle(row.querySelector(".usage-fill")).backgroundColor,
      budgetLine: row.querySelector(".budget-line") ? rect(row.querySelector(".budget-line")) : null,
      lane: (() => { const r = row.querySelector(".lane").getBoundingClientRect(); return { top: r.top, bottom: r.bottom }; })(),
      boxes: Array.from(row.querySelectorAll(".box")).map((box) => ({
        name: box.dataset.section, rect: rect(box), title: box.title, text: box.textContent,
        overflow: box.classList.contains("overflow"), colour: getComputedStyle(box).backgroundColor,
        changed: box.classList.contains("changed"),
        // The extent of the label's text itself, which clipping does not shorten.
        label: (() => { const range = document.createRange(); range.selectNodeContents(box.querySelector(".label"));
                        const r = range.getBoundingClientRect();
                        return { left: r.left, right: r.right, top: r.top, bottom: r.bottom }; })() })),
      spans: Array.from(row.querySelectorAll(".span")).map((span) => ({
        kind: span.classList.contains("gap") ? "gap" : "free", rect: rect(span), title: span.title })),
    })),
    tables: { sections: rows("#sections-table"), symbols: rows("#symbols-table"),
              undefined: rows("#undefined-table"), multiply: rows("#multiply-defined-table"),
              files: rows("#files-table"),
              filesHead: Array.from(document.querySelectorAll("#files-table thead th")).map((c) => c.textContent.trim()),
              filesTotal: Array.from(document.querySelectorAll("#files-table tfoot td")).map((c) => c.textContent.trim()) },
    // Each argument of the command line as drawn: its text and how many lines it takes.
    commandLine: Array.from(document.querySelectorAll("code.arg")).map((code) => ({
      text: code.textContent, lines: code.getClientRects().length })),
  };
})()
"""


class Mismatch(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Mismatch(what)


def hex4(value):
    return "%04X" % value


def words(n):
    return "1 word" if n == 1 else "%d words" % n


def range_text(start, length):
    return hex4(start) + "\u2013" + hex4(start + length - 1) if length > 0 else hex4(start)


def close(a, b):
    return abs(a - b) <= TOLERANCE


def check_extent(rect, band, origin, per_word, start, length, what):
    """The box or span covers start..start+length on the band's scale."""
    left = band["left"] + (start - origin) * per_word
    expect(close(rect["left"], left), "%s starts at x=%.1f, not at x=%.1f" % (what, rect["left"], left))
    width = length * per_word
    if width >= MIN_BOX_WIDTH:
        expect(close(rect["width"], width), "%s is %.1f px wide, not %.1f" % (what, rect["width"], width))
    else:
        expect(rect["width"] >= MIN_BOX_WIDTH - TOLERANCE, "%s is too narrow to see (%.1f px)" % (what, rect["width"]))


def holes(block, sections):
    """The alignment gaps of a block: words below its next free address that no section covers."""
    used_end = block["origin"] + min(block["used"], block["length"])
    cursor, found = block["origin"], []
    for s in sorted(sections, key=lambda s: s["runAddress"]):
        if s["runAddress"] > cursor and cursor < used_end:
            found.append((cursor, min(s["runAddress"], used_end) - cursor))
        cursor = max(cursor, s["runAddress"] + s["length"])
    return found


def check_block(block, drawn, report):
    origin, length = block["origin"], block["length"]
    label = "block %s" % block["name"]
    expect(block["name"] in drawn["label"] and range_text(origin, length) in drawn["label"],
           "%s is labelled %r, not with its name and %s" % (label, drawn["label"], range_text(origin, length)))
    expect(words(length) in drawn["label"], "%s label %r lacks its length" % (label, drawn["label"]))
    percent = "%.2f %%" % block["percentUsed"]
    overflow = block["overflow"]
    if overflow:
        for part in (str(overflow["needed"]), overflow["section"], words(overflow["overflowBy"]), percent):
            expect(part in drawn["usage"], "%s usage %r does not say %r" % (label, drawn["usage"], part))
        expect(drawn["usageWarns"], "%s overflows but its usage bar is not marked" % label)
        expect(drawn["beyond"] is not None, "%s overflows but nothing is drawn beyond its end" % label)
    else:
        for part in ("%d of %d words used" % (block["used"], length), "%d free" % block["free"], percent):
            expect(part in drawn["usage"], "%s usage %r does not say %r" % (label, drawn["usage"], part))
        expect(not drawn["usageWarns"], "%s fits but its usage bar warns" % label)
    budget = next((b for b in report.get("budgets", []) if b["page"] == drawn["page"] and b["block"] == block["name"]), None)
    check_usage_state(block, budget, drawn, label)
    fill = min(100.0, block["percentUsed"]) / 100.0 * drawn["bar"]["width"]
    expect(abs(drawn["fill"]["width"] - fill) <= TOLERANCE + 1,
           "%s usage bar fills %.1f px, not %.1f" % (label, drawn["fill"]["width"], fill))

    sections = [s for s in report["sections"]
                if s["block"] == block["name"] and s["page"] == drawn["page"] and s["runAddress"] is not None]
    names = sorted(b["name"] for b in drawn["boxes"])
    expect(names == sorted(s["name"] for s in sections),
           "%s shows the sections %s, not %s" % (label, names, sorted(s["name"] for s in sections)))
    band = drawn["band"]
    per_word = band["width"] / length if length else 0
    normal_colours = set()
    for s in sections:
        box = next(b for b in drawn["boxes"] if b["name"] == s["name"])
        what = "section %s in %s" % (s["name"], block["name"])
        expect(s["name"] in box["text"] and words(s["length"]) in box["text"],
               "%s box reads %r, not its name and length" % (what, box["text"]))
        expect(range_text(s["runAddress"], s["length"]) in box["title"] and words(s["length"]) in box["title"],
               "%s tooltip %r lacks its addresses and size" % (what, box["title"]))
        if s["symbolAddress"] is not None and s["symbolAddress"] != s["runAddress"]:
            expect("symbol address " + hex4(s["symbolAddress"]) in box["title"],
                   "%s tooltip %r lacks its symbol address" % (what, box["title"]))
        if length:
            check_extent(box["rect"], band, origin, per_word, s["runAddress"], s["length"], what)
        if s["overflows"]:
            expect(box["overflow"], "%s does not fit but is not marked" % what)
            expect(box["rect"]["right"] > band["right"] + TOLERANCE, "%s does not fit but ends inside its block" % what)
        else:
            expect(not box["overflow"], "%s fits but is marked as overflowing" % what)
            expect(box["rect"]["right"] <= band["right"] + TOLERANCE or box["rect"]["width"] <= MIN_BOX_WIDTH + TOLERANCE,
                   "%s fits but is drawn beyond its block" % what)
            normal_colours.add(box["colour"])
    check_labels(drawn, label)
    for box in drawn["boxes"]:
        if box["overflow"]:
            expect(box["colour"] not in normal_colours, "the overflowing %s has the colour of a section that fits" % box["name"])

    expected_spans = [("gap", a, n) for a, n in holes(block, sections)]
    if block["free"] > 0:
        expected_spans.append(("free", origin + min(block["used"], length), block["free"]))
    expect(len(drawn["spans"]) == len(expected_spans),
           "%s shows %d gaps and free areas, not %d" % (label, len(drawn["spans"]), len(expected_spans)))
    for kind, start, count in expected_spans:
        match = [s for s in drawn["spans"] if s["kind"] == kind and range_text(start, count) in s["title"]]
        expect(len(match) == 1, "%s does not show the %s %s" % (label, kind, range_text(start, count)))
        check_extent(match[0]["rect"], band, origin, per_word, start, count, "%s %s" % (label, kind))
    return len(sections)


def check_usage_state(block, budget, drawn, label):
    """The bar's colour class follows the fill: red past the end or the
    budget, amber above 90 %; a budget is a line at its limit."""
    classes = drawn["usageClass"].split()
    if block["overflow"]:
        want = "full"
    elif budget is not None and not budget["held"]:
        want = "over-budget"
    elif block["percentUsed"] > 90:
        want = "high"
    else:
        want = None
    states = [c for c in classes if c in ("full", "over-budget", "high")]
    expect(states == ([want] if want else []), "%s usage bar is %s, not %s" % (label, states, want or "plain"))
    if budget is None:
        expect(drawn["budgetLine"] is None, "%s has no budget but a budget line" % label)
        return
    expect(drawn["budgetLine"] is not None, "%s has a budget of %d words but no line" % (label, budget["limit"]))
    at = drawn["bar"]["left"] + min(1.0, budget["limit"] / float(block["length"])) * drawn["bar"]["width"]
    expect(abs(drawn["budgetLine"]["left"] - at) <= TOLERANCE + 1,
           "%s budget line at x=%.1f, not x=%.1f" % (label, drawn["budgetLine"]["left"], at))
    held = "budget %s held" % words(budget["limit"]) if budget["held"] else "over its budget of %s" % words(budget["limit"])
    expect(held in drawn["usage"], "%s usage %r does not say %r" % (label, drawn["usage"], held))


def check_labels(drawn, label):
    """Every section's label is shown whole: inside its box, or below the
    lane where the box is too narrow, apart from the other moved labels."""
    outside = []
    for box in drawn["boxes"]:
        r, b = box["label"], box["rect"]
        inside = r["left"] >= b["left"] - TOLERANCE and r["right"] <= b["right"] + TOLERANCE
        if inside:
            continue
        expect(r["top"] >= drawn["lane"]["bottom"] - TOLERANCE,
               "the label of %s in %s is wider than its box and not moved out of it" % (box["name"], label))
        # Its text starts past the rule and the padding that point at the box.
        expect(0 <= r["left"] - b["left"] <= 8, "the moved label of %s does not start under its box" % box["name"])
        outside.append((box["name"], r))
    for i, (name, a) in enumerate(outside):
        for other, b in outside[i + 1:]:
            overlap = a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]
            expect(not overlap, "the moved labels of %s and %s overlap in %s" % (name, other, label))


def file_words(report):
    """Words per input file and output section, in the order files first appear."""
    files = {}
    for index, section in enumerate(report["sections"]):
        for piece in section["pieces"]:
            if piece["kind"] == "input":
                files.setdefault(piece["file"], [0] * len(report["sections"]))[index] += piece["length"]
    return files


def check_files_table(report, drawn):
    sections = [s["name"] for s in report["sections"]]
    expect(drawn["tables"]["filesHead"] == ["File"] + sections + ["Total"],
           "the files table's columns are %s" % drawn["tables"]["filesHead"])
    files = file_words(report)
    rows = drawn["tables"]["files"]
    expect(len(rows) == len(files), "%d file rows for %d files" % (len(rows), len(files)))
    for (name, counts), row in zip(files.items(), rows):
        want = [name] + [str(n) for n in counts] + [str(sum(counts))]
        expect(row == want, "file row %s, not %s" % (row, want))
    totals = [sum(c[i] for c in files.values()) for i in range(len(sections))]
    want = ["all files"] + [str(n) for n in totals] + [str(sum(totals))]
    expect(drawn["tables"]["filesTotal"] == want, "files total %s, not %s" % (drawn["tables"]["filesTotal"], want))


def check_command_line(report, drawn):
    args = [a["text"] for a in drawn["commandLine"]]
    expect(args == report["commandLine"], "the command line reads %s, not %s" % (args, report["commandLine"]))
    broken = [a["text"] for a in drawn["commandLine"] if a["lines"] != 1]
    expect(not broken, "arguments broken over lines: %s" % broken)


def check_tables(report, drawn):
    check_files_table(report, drawn)
    check_command_line(report, drawn)
    rows = drawn["tables"]["sections"]
    expect(len(rows) == len(report["sections"]), "%d section rows for %d sections" % (len(rows), len(report["sections"])))
    for s, row in zip(report["sections"], rows):
        run = hex4(s["runAddress"]) if s["runAddress"] is not None else "\u2014"
        expect(row[0] == s["name"] and row[2] == run and row[5] == str(s["length"]),
               "section row %s, not %s at %s of %d words" % (row, s["name"], run, s["length"]))
        state = "does not fit" if s["overflows"] else "placed" if s["placed"] else "not placed"
        expect(row[8] == state, "section %s shows %r, not %r" % (s["name"], row[8], state))
    globals_ = [s for s in report["symbols"] if s["global"]]
    rows = drawn["tables"]["symbols"]
    expect(len(rows) == len(globals_), "%d symbol rows for %d global symbols" % (len(rows), len(globals_)))
    for s, row in zip(globals_, rows):
        expect(row[0] == s["name"] and row[1] == hex4(s["value"]),
               "symbol row %s, not %s at %s" % (row, s["name"], hex4(s["value"])))
    rows = drawn["tables"]["undefined"]
    expect(len(rows) == len(report["undefined"]), "%d undefined rows for %d names" % (len(rows), len(report["undefined"])))
    for u, row in zip(report["undefined"], rows):
        files = [f.strip() for f in row[1].split(",")]
        expect(row[0] == u["name"] and files == u["referencedBy"], "undefined row %s, not %s" % (row, u))
    rows = drawn["tables"]["multiply"]
    expect(len(rows) == len(report["multiplyDefined"]),
           "%d multiply-defined rows for %d names" % (len(rows), len(report["multiplyDefined"])))
    for m, row in zip(report["multiplyDefined"], rows):
        expect(row == [m["name"]] + m["files"], "multiply-defined row %s, not %s" % (row, m))
    return len(globals_)


def column(browser, table, index):
    return browser.evaluate("Array.from(document.querySelectorAll('%s tbody tr')).filter(r => !r.hidden)"
                            ".map(r => r.cells[%d].textContent.trim())" % (table, index))


def click_header(browser, table, text):
    browser.evaluate("Array.from(document.querySelectorAll('%s th')).find(h => h.textContent === %s).click()"
                     % (table, json.dumps(text)))


def check_interaction(browser, report, needle):
    globals_ = [s for s in report["symbols"] if s["global"]]
    # Sorting: ascending on the first click, descending on the second.
    by_address = sorted(globals_, key=lambda s: s["value"])
    click_header(browser, "#symbols-table", "Address")
    expect(column(browser, "#symbols-table", 1) == [hex4(s["value"]) for s in by_address],
           "symbols sorted by address read %s" % column(browser, "#symbols-table", 1))
    click_header(browser, "#symbols-table", "Address")
    values = column(browser, "#symbols-table", 1)
    expect(values == sorted((hex4(s["value"]) for s in globals_), reverse=True),
           "symbols sorted by address, descending, read %s" % values)
    click_header(browser, "#symbols-table", "Name")
    names = column(browser, "#symbols-table", 0)
    expect(names == sorted((s["name"] for s in globals_), key=str.lower), "symbols sorted by name read %s" % names)
    click_header(browser, "#sections-table", "Length")
    lengths = [int(v) for v in column(browser, "#sections-table", 5)]
    expect(lengths == sorted(s["length"] for s in report["sections"]), "sections sorted by length read %s" % lengths)
    print("sorted symbols by address both ways and by name, sections by length")

    # Filtering keeps exactly the rows whose text holds the filter.
    browser.evaluate("(() => { const f = document.querySelector('#symbols-table').previousElementSibling;"
                     " f.value = %s; f.dispatchEvent(new Event('input')); })()" % json.dumps(needle))
    kept = sorted(column(browser, "#symbols-table", 0))
    wanted = sorted(s["name"] for s in globals_
                    if needle.lower() in " ".join([s["name"], hex4(s["value"]), str(s["page"]), s["section"] or "",
                                                   s["file"] or ""]).lower())
    expect(kept == wanted and kept, "filter %r keeps %s, not %s" % (needle, kept, wanted))
    print("filter %r keeps %d of %d symbols" % (needle, len(kept), len(globals_)))

    # Clicking a section lists its input pieces; hovering shows its addresses.
    placed = [s for s in report["sections"] if s["runAddress"] is not None and s["block"] is not None]
    for s in placed:
        select = "Array.from(document.querySelectorAll('.box')).find(b => b.dataset.section === %s)" % json.dumps(s["name"])
        browser.evaluate(select + ".dispatchEvent(new MouseEvent('mouseenter'))")
        hover = browser.evaluate("document.querySelector('.hover-info').textContent")
        expect(range_text(s["runAddress"], s["length"]) in hover, "hovering %s shows %r" % (s["name"], hover))
        browser.evaluate(select + ".click()")
        shown = browser.evaluate("(() => { const d = document.getElementById('section-details'); return { hidden: d.hidden,"
                                 " heading: d.querySelector('h3').textContent, rows: Array.from(d.querySelectorAll('tbody tr'))"
                                 ".map(r => Array.from(r.cells).map(c => c.textContent.trim())) }; })()")
        expect(not shown["hidden"] and s["name"] in shown["heading"], "clicking %s shows %r" % (s["name"], shown["heading"]))
        expect(len(shown["rows"]) == len(s["pieces"]), "%s lists %d pieces, not %d" % (s["name"], len(shown["rows"]), len(s["pieces"])))
        for piece, row in zip(s["pieces"], shown["rows"]):
            if piece["kind"] == "input":
                want = [piece["file"], piece["section"], str(piece["offset"]), str(piece["length"])]
            else:
                want = ["alignment gap", "", str(piece["offset"]), str(piece["length"])]
            expect(row[:4] == want, "%s piece row %s, not %s" % (s["name"], row, want))
            expect(row[4] == hex4(s["runAddress"] + piece["offset"]), "%s piece row %s has the wrong address" % (s["name"], row))
            if piece["kind"] == "gap":
                expect(row[5] == "fill " + hex4(piece["fill"]), "%s gap row %s lacks its fill" % (s["name"], row))
    print("clicked and hovered %d sections: pieces and addresses shown" % len(placed))


def check_screenshot(data, size, path):
    with open(path, "wb") as f:
        f.write(data)
    try:
        image = Image.open(io.BytesIO(data))
        image.load()
    except (UnidentifiedImageError, OSError) as error:
        raise Mismatch("the screenshot cannot be read as an image: %s" % error)
    expect(image.format == "PNG", "the screenshot is %s, not PNG" % image.format)
    width, height = image.size
    expect((width, height) == size, "the screenshot is %dx%d, not %dx%d" % (width, height, size[0], size[1]))
    # How many pixels have each colour: (count, colour) pairs, one per colour.
    counts = image.getcolors(maxcolors=width * height)
    commonest = max(count for count, _ in counts) / float(width * height)
    expect(len(counts) >= 8, "the screenshot has only %d colours" % len(counts))
    expect(commonest < 0.95, "%.0f %% of the screenshot is one colour" % (100 * commonest))
    print("screenshot %dx%d with %d colours" % (width, height, len(counts)))


def check_without_script(browser, args, report):
    """What a reader without script sees: the heading and every table."""
    browser.call("Emulation.setScriptExecutionDisabled", {"value": True}, session=True)
    browser.open(args.page)
    drawn = browser.evaluate(READ_PAGE)
    expect(drawn["drawn"] is None, "the page's script ran although script was off")
    expect(args.title in drawn["heading"], "heading %r does not name %s" % (drawn["heading"], args.title))
    visible = browser.evaluate("Array.from(document.querySelectorAll('table, #memory-picture .note'))"
                               ".every(t => t.getBoundingClientRect().height > 0)")
    expect(visible, "a table or the note about the picture is hidden")
    symbols = check_tables(report, drawn)
    print("without script: %d sections and %d global symbols in the tables" % (len(report["sections"]), symbols))


READ_MEMBERS = r"""
(() => ({
  marked: document.documentElement.dataset.members || null,
  rows: Array.from(document.querySelectorAll("#members-table tbody tr"))
    .map((row) => Array.from(row.cells).map((cell) => cell.textContent.trim())),
  bands: Array.from(document.querySelectorAll("#memory-picture .box")).map((box) => ({
    section: box.dataset.section,
    files: Array.from(box.querySelectorAll(".inner-member")).map((band) => band.title) })),
}))()
"""


def check_members(browser, report):
    """The linked members' table lists each member with its reason, and each
    piece that came from a member is marked in its section's box and, once
    the section is clicked, in its pieces table; no other piece is."""
    members = report["linkedMembers"]
    drawn = browser.evaluate(READ_MEMBERS)
    expect(drawn["marked"] == "marked", "the members' script did not run")
    expected_rows = [[m["file"], m["symbol"] or "\u2014", m["neededBy"]] for m in members]
    expect(drawn["rows"] == expected_rows, "members table %s, expected %s" % (drawn["rows"], expected_rows))
    files = {m["file"] for m in members}
    marked = 0
    for box in drawn["bands"]:
        section = next(s for s in report["sections"] if s["name"] == box["section"])
        pieces = [p["file"] for p in section["pieces"] if p["kind"] != "gap" and p["file"] in files]
        if section["length"] == 0:
            pieces = []
        expect(sorted(box["files"]) == sorted(pieces),
               "section %s marks %s, its member pieces are %s" % (box["section"], box["files"], pieces))
        browser.evaluate("Array.from(document.querySelectorAll('.box')).find(b => b.dataset.section === %s).click()"
                         % json.dumps(box["section"]))
        rows = browser.evaluate("Array.from(document.querySelectorAll('#section-details tr.piece.input'))"
                                ".map(r => [r.cells[0].textContent, r.classList.contains('member')])")
        for file, member in rows:
            expect(member == (file in files), "piece of %s in %s marked %s" % (file, box["section"], member))
        marked += len(pieces)
    print("linked members: %d in the table, %d of their pieces marked" % (len(members), marked))


def check_self_contained(browser, page):
    """The page fetched nothing but itself and its script raised nothing."""
    page_url = "file://" + os.path.abspath(page)
    others = [u for u in browser.requests() if u != page_url]
    expect(not others, "the page fetched %s" % others)
    errors = browser.script_errors()
    error_marker = browser.evaluate("document.documentElement.dataset.scriptError || null")
    expect(not errors and error_marker is None, "script errors: %s %s" % (errors, error_marker or ""))
    print("no requests beyond the page, no script errors")


def run(args):
    with open(args.report) as f:
        report = json.load(f)
    size = tuple(int(v) for v in args.size.split("x"))
    browser_path = chromium.find_browser(args.browser)
    expect(browser_path is not None, "no Chromium found")
    with chromium.Browser(browser_path, size[0], size[1]) as browser:
        if args.no_script:
            return check_without_script(browser, args, report)
        browser.open(args.page)
        drawn = browser.evaluate(READ_PAGE)
        expect(drawn["drawn"] == "yes", "the script did not finish drawing")
        expect(json.loads(drawn["embedded"]) == report, "the page's embedded data differs from %s" % args.report)
        expect(args.title in drawn["title"] and args.title in drawn["heading"],
               "title %r and heading %r do not name %s" % (drawn["title"], drawn["heading"], args.title))

        expect(drawn["pages"] == [p["page"] for p in report["memory"]], "pages drawn: %s" % drawn["pages"])
        blocks = [(p["page"], b) for p in report["memory"] for b in p["blocks"]]
        expect(len(drawn["blocks"]) == len(blocks), "%d blocks drawn for %d" % (len(drawn["blocks"]), len(blocks)))
        boxes = 0
        for (page, block), row in zip(blocks, drawn["blocks"]):
            expect((row["page"], row["name"]) == (page, block["name"]),
                   "block %s of page %d is drawn as %s" % (block["name"], page, row["name"]))
            boxes += check_block(block, row, report)
        overflows = [b["name"] for _, b in blocks if b["overflow"]]
        symbols = check_tables(report, drawn)
        print("drew %d pages, %d blocks, %d section boxes; %d sections, %d global symbols, %d undefined, "
              "%d multiply defined in the tables" % (len(drawn["pages"]), len(blocks), boxes, len(report["sections"]),
                                                      symbols, len(report["undefined"]), len(report["multiplyDefined"])))
        if overflows:
            print("overflow marked in %s" % ", ".join(overflows))
        if report.get("linkedMembers"):
            check_members(browser, report)

        if args.interact:
            check_interaction(browser, report, args.filter)
        if args.select:
            # The picture as a user sees it after clicking one section.
            browser.evaluate("Array.from(document.querySelectorAll('.box')).find(b => b.dataset.section === %s).click()"
                             % json.dumps(args.select))
        if args.screenshot:
            browser.evaluate("window.scrollTo(0, 0)")
            check_screenshot(browser.screenshot(), size, args.screenshot)

        check_self_contained(browser, args.page)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("--report", required=True)
    parser.add_argument("--title", help="the output file the title and heading must name (default: the report's)")
    parser.add_argument("--interact", action="store_true")
    parser.add_argument("--filter", default="speed")
    parser.add_argument("--no-script", action="store_true", help="check the page with script turned off")
    parser.add_argument("--select", help="a section to click before the screenshot")
    parser.add_argument("--screenshot")
    parser.add_argument("--size", default="1280x900")
    parser.add_argument("--browser")
    args = parser.parse_args()
    if args.title is None:
        with open(args.report) as f:
            args.title = json.load(f)["outputFile"]
    try:
        run(args)
    except (Mismatch, chromium.BrowserError) as error:
        print("error: %s" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
