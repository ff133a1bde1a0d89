// Draws the memory picture of a link from the report embedded in this page
// and makes the tables sortable and filterable. It only shows what the data
// says: every address, length and count comes from the report as written by
// the linker; nothing is recomputed except positions on the screen.
"use strict";

window.addEventListener("error", (event) => markScriptError(event.message));

function markScriptError(message) {
  document.documentElement.dataset.scriptError = String(message);
  const note = document.createElement("p");
  note.className = "script-error";
  note.textContent = "The page's script failed: " + message;
  document.body.prepend(note);
}

const STYP_TEXT = 0x20, STYP_DATA = 0x40, STYP_BSS = 0x80;

function hex4(value) {
  return value.toString(16).toUpperCase().padStart(4, "0");
}

function words(n) {
  return n === 1 ? "1 word" : n + " words";
}

function element(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes || {})) {
    if (name === "className") node.className = value;
    else if (name === "style") Object.assign(node.style, value);
    else node.setAttribute(name, value);
  }
  for (const child of children) {
    node.append(child instanceof Node ? child : String(child));
  }
  return node;
}

// The last address a range covers; a range of no words only has its start.
function rangeText(start, length) {
  return length > 0 ? hex4(start) + "\u2013" + hex4(start + length - 1) : hex4(start);
}

function sectionKind(section) {
  if (section.flags & STYP_BSS) return "bss";
  if (section.flags & STYP_DATA) return "data";
  if (section.flags & STYP_TEXT) return "code";
  return "other";
}

function sectionSummary(section) {
  let text = section.name + ": " + rangeText(section.runAddress, section.length) + ", " + words(section.length);
  if (section.symbolAddress !== null && section.symbolAddress !== section.runAddress) {
    text += ", symbol address " + hex4(section.symbolAddress);
  }
  if (section.overflows) text += ", does not fit in " + section.block;
  return text;
}

class MemoryPicture {
  // `changed`, on the comparison page, names the sections to mark; the
  // comparison page has no panel for `details`.
  constructor(report, container, details, hoverInfo, changed) {
    this.report = report;
    this.container = container;
    this.details = details;
    this.hoverInfo = hoverInfo;
    this.changed = changed || new Set();
    this.selected = null;
  }

  draw() {
    for (const page of this.report.memory) {
      const picture = element("div", { className: "page-picture", "data-page": page.page });
      picture.append(element("h3", {}, "Page " + page.page));
      if (page.blocks.length === 0) picture.append(element("p", { className: "note" }, "No memory blocks."));
      for (const block of page.blocks) picture.append(this.blockRow(page.page, block));
      this.container.append(picture);
    }
  }

  // One block: its band to scale from origin to end, its sections as boxes
  // at their addresses, the holes between them, its free words and a usage
  // bar. A section that does not fit runs past the band's right end.
  blockRow(pageNumber, block) {
    const sections = this.report.sections
      .filter((s) => s.block === block.name && s.page === pageNumber && s.runAddress !== null)
      .sort((a, b) => a.runAddress - b.runAddress);
    let extent = Math.max(block.length, block.used);
    for (const s of sections) extent = Math.max(extent, s.runAddress - block.origin + s.length);
    const scale = Math.max(extent, 1);
    const percent = (from, count) => (100 * from) / scale + "%";

    const lane = element("div", { className: "lane" });
    lane.append(element("div", { className: "band", style: { width: percent(block.length) },
                                 title: block.name + ": " + rangeText(block.origin, block.length) + ", " + words(block.length) }));
    if (extent > block.length) {
      lane.append(element("div", { className: "beyond", title: "beyond the end of " + block.name,
                                   style: { left: percent(block.length), width: percent(extent - block.length) } }));
    }
    const span = (kind, from, count, title) => {
      lane.append(element("div", { className: "span " + kind, "data-address": block.origin + from, "data-length": count,
                                   title: title, style: { left: percent(from), width: percent(count) } }));
    };
    // Words below the next free address that no section covers were left by alignment.
    const usedEnd = Math.min(block.used, block.length);
    let cursor = 0;
    for (const s of sections) {
      const offset = s.runAddress - block.origin;
      if (offset > cursor && cursor < usedEnd) {
        const count = Math.min(offset, usedEnd) - cursor;
        span("gap", cursor, count, "alignment gap: " + rangeText(block.origin + cursor, count) + ", " + words(count));
      }
      cursor = Math.max(cursor, offset + s.length);
    }
    if (block.free > 0) {
      span("free", usedEnd, block.free, "free: " + rangeText(block.origin + usedEnd, block.free) + ", " + words(block.free));
    }
    for (const s of sections) lane.append(this.sectionBox(s, block, percent));

    const axis = element("div", { className: "axis", style: { width: percent(block.length) } },
                         element("span", { className: "addr" }, hex4(block.origin)),
                         element("span", { className: "addr" }, block.length > 0 ? hex4(block.origin + block.length - 1) : ""));
    const label = element("div", { className: "block-label" }, element("strong", {}, block.name),
                          element("span", { className: "addr" }, rangeText(block.origin, block.length)), " ",
                          element("span", {}, "(" + words(block.length) + ")"));
    return element("div", { className: "block-row", "data-block": block.name, "data-page": pageNumber },
                   label, element("div", {}, lane, axis, this.usageBar(pageNumber, block)));
  }

  sectionBox(section, block, percent) {
    const offset = section.runAddress - block.origin;
    const box = element("div", { className: "box " + sectionKind(section) + (section.overflows ? " overflow" : "") +
                                            (this.changed.has(section.name) ? " changed" : ""),
                                 "data-section": section.name, "data-address": section.runAddress,
                                 "data-length": section.length, title: sectionSummary(section), tabindex: "0",
                                 style: { left: percent(offset), width: percent(section.length) } });
    for (const piece of section.pieces) {
      if (piece.kind !== "gap" || section.length === 0) continue;
      box.append(element("div", { className: "inner-gap",
                                  style: { left: (100 * piece.offset) / section.length + "%",
                                           width: (100 * piece.length) / section.length + "%" } }));
    }
    box.append(element("span", { className: "label" }, section.name, element("br"), words(section.length)));
    box.addEventListener("mouseenter", () => { this.hoverInfo.textContent = sectionSummary(section); });
    box.addEventListener("mouseleave", () => { this.hoverInfo.textContent = ""; });
    box.addEventListener("click", () => this.select(section));
    box.addEventListener("keydown", (event) => { if (event.key === "Enter") this.select(section); });
    return box;
  }

  // The budget that --memory-budget set on the block, if any.
  budgetOf(pageNumber, block) {
    return (this.report.budgets || []).find((b) => b.page === pageNumber && b.block === block.name) || null;
  }

  // The bar turns amber above 90 % and red above the block's budget or its
  // end; a budget is drawn as a line across the bar at its limit.
  usageBar(pageNumber, block) {
    const overflow = block.overflow;
    const budget = this.budgetOf(pageNumber, block);
    let text = overflow
      ? overflow.needed + " of " + block.length + " words needed (" + block.percentUsed.toFixed(2) + " %): " +
        overflow.section + " overflows " + block.name + " by " + words(overflow.overflowBy)
      : block.used + " of " + block.length + " words used, " + block.free + " free (" +
        block.percentUsed.toFixed(2) + " %)";
    if (budget) text += budget.held ? "; budget " + words(budget.limit) + " held" : "; over its budget of " + words(budget.limit);
    let state = "";
    if (overflow) state = " full";
    else if (budget && !budget.held) state = " over-budget";
    else if (block.percentUsed > 90) state = " high";
    const bar = element("div", { className: "usage-bar" },
                        element("div", { className: "usage-fill", style: { width: Math.min(100, block.percentUsed) + "%" } }));
    if (budget && block.length > 0) {
      bar.append(element("div", { className: "budget-line", title: "budget: " + words(budget.limit),
                                  style: { left: Math.min(100, (100 * budget.limit) / block.length) + "%" } }));
    }
    return element("div", { className: "usage" + state }, bar, element("span", { className: "usage-text" }, text));
  }

  // Lists the input pieces of one section under the picture.
  select(section) {
    if (!this.details) return;
    for (const box of this.container.querySelectorAll(".box.selected")) box.classList.remove("selected");
    for (const box of this.container.querySelectorAll(".box")) {
      if (box.dataset.section === section.name) box.classList.add("selected");
    }
    const rows = section.pieces.map((piece) => {
      const address = section.runAddress === null ? "" : hex4(section.runAddress + piece.offset);
      return piece.kind === "gap"
        ? element("tr", { className: "piece gap" }, element("td", {}, "alignment gap"), element("td", {}, ""),
                  element("td", { className: "num" }, piece.offset), element("td", { className: "num" }, piece.length),
                  element("td", { className: "addr" }, address), element("td", { className: "addr" }, "fill " + hex4(piece.fill)))
        : element("tr", { className: "piece input" }, element("td", { className: "file" }, piece.file), element("td", {}, piece.section),
                  element("td", { className: "num" }, piece.offset), element("td", { className: "num" }, piece.length),
                  element("td", { className: "addr" }, address), element("td", {}, ""));
    });
    const head = element("tr", {}, ...["File", "Input section", "Offset", "Length", "Address", ""].map((h) => element("th", {}, h)));
    this.details.replaceChildren(
      element("h3", {}, "Input pieces of " + section.name),
      element("p", {}, section.runAddress === null ? section.name + ": not placed, " + words(section.length) : sectionSummary(section)),
      rows.length ? element("table", { className: "pieces" }, element("thead", {}, head), element("tbody", {}, ...rows))
                  : element("p", { className: "note" }, "No input pieces."));
    this.details.hidden = false;
    this.selected = section.name;
  }
}

// A label wider than its box would be clipped: it moves below the lane,
// with a rule pointing up at its box, on the first row below where it
// overlaps no other moved label.
function placeLabels(root) {
  for (const lane of root.querySelectorAll(".lane")) {
    const rows = [];
    const moved = [];
    const boxes = Array.from(lane.querySelectorAll(".box")).sort((a, b) => a.offsetLeft - b.offsetLeft);
    for (const box of boxes) {
      const label = box.querySelector(".label");
      if (!label || label.offsetWidth <= box.clientWidth) continue;
      box.classList.add("narrow");
      const left = box.offsetLeft, right = left + label.offsetWidth;
      let row = rows.findIndex((end) => end + 6 <= left);
      if (row < 0) row = rows.push(-Infinity) - 1;
      rows[row] = right;
      moved.push([label, row]);
    }
    if (moved.length === 0) continue;
    const height = Math.max(...moved.map(([label]) => label.offsetHeight)) + 2;
    for (const [label, row] of moved) label.style.top = "calc(100% + " + (4 + row * height) + "px)";
    lane.style.marginBottom = 4 + rows.length * height + "px";
  }
}

// Sorting by a column's key (name, address, size) and filtering by text.
function makeSortable(table) {
  const body = table.tBodies[0];
  if (!body) return;
  for (const header of table.querySelectorAll("th[data-sort]")) {
    header.addEventListener("click", () => {
      const key = header.dataset.sort;
      const numeric = header.dataset.type === "number";
      const descending = header.getAttribute("aria-sort") === "ascending";
      const value = (row) => {
        const raw = row.dataset[key];
        if (!numeric) return (raw || "").toLowerCase();
        return raw === undefined || raw === "" ? Infinity : Number(raw);
      };
      const rows = Array.from(body.rows).map((row, index) => ({ row, index, value: value(row) }));
      rows.sort((a, b) => {
        let order = a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
        if (descending) order = -order;
        return order !== 0 ? order : a.index - b.index;
      });
      for (const other of table.querySelectorAll("th[data-sort]")) other.removeAttribute("aria-sort");
      header.setAttribute("aria-sort", descending ? "descending" : "ascending");
      body.append(...rows.map((r) => r.row));
    });
  }
  const filter = element("input", { className: "filter", type: "search", placeholder: "Filter rows by text",
                                    "aria-label": "Filter " + (table.dataset.what || "rows") });
  filter.addEventListener("input", () => {
    const needle = filter.value.trim().toLowerCase();
    for (const row of body.rows) row.hidden = needle !== "" && !row.textContent.toLowerCase().includes(needle);
  });
  table.before(filter);
}

function drawReport(report, hoverInfo) {
  const container = document.getElementById("memory-picture");
  const details = document.getElementById("section-details");
  container.replaceChildren();
  container.before(hoverInfo);
  const picture = new MemoryPicture(report, container, details, hoverInfo);
  picture.draw();
  for (const row of document.querySelectorAll("#sections-table tbody tr")) {
    const section = report.sections.find((s) => s.name === row.dataset.name);
    if (section) row.addEventListener("click", () => picture.select(section));
  }
}

// The comparison page: per page, each block of either link, the old link's
// row above the new one's, with the changed sections marked.
function drawComparison(data, hoverInfo) {
  const container = document.getElementById("memory-picture");
  container.replaceChildren();
  container.before(hoverInfo);
  const changed = new Set(data.changedSections);
  const sides = [["old", data.old], ["new", data.new]];
  const pictures = new Map(sides.map(([side, report]) => [side, new MemoryPicture(report, container, null, hoverInfo, changed)]));
  const pages = [];
  for (const [, report] of [...sides].reverse()) {
    for (const page of report.memory) if (!pages.includes(page.page)) pages.push(page.page);
  }
  for (const pageNumber of pages) {
    const picture = element("div", { className: "page-picture", "data-page": pageNumber });
    picture.append(element("h3", {}, "Page " + pageNumber));
    const names = [];
    for (const [, report] of [...sides].reverse()) {
      const page = report.memory.find((p) => p.page === pageNumber);
      for (const block of page ? page.blocks : []) if (!names.includes(block.name)) names.push(block.name);
    }
    for (const name of names) {
      const pair = element("div", { className: "block-pair", "data-block": name, "data-page": pageNumber });
      for (const [side, report] of sides) {
        const page = report.memory.find((p) => p.page === pageNumber);
        const block = page ? page.blocks.find((b) => b.name === name) : undefined;
        if (!block) {
          pair.append(element("p", { className: "note side-missing", "data-side": side },
                              name + " is not in the " + side + " link."));
          continue;
        }
        const row = pictures.get(side).blockRow(pageNumber, block);
        row.dataset.side = side;
        row.querySelector(".block-label").prepend(element("span", { className: "side" }, side + " link"));
        pair.append(row);
      }
      picture.append(pair);
    }
    container.append(picture);
  }
}

function main() {
  const data = JSON.parse(document.getElementById("link-report").textContent);
  const hoverInfo = element("div", { className: "hover-info", "aria-live": "polite" });
  if (data.format === "qrxdiff-comparison") drawComparison(data, hoverInfo);
  else drawReport(data, hoverInfo);
  placeLabels(document.getElementById("memory-picture"));
  for (const table of document.querySelectorAll("table.sortable")) makeSortable(table);
  document.documentElement.dataset.drawn = "yes";
}

try {
  main();
} catch (error) {
  markScriptError(error && error.message ? error.message : error);
  throw error;
}
