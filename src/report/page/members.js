// Added to the page only when the link took members from libraries: marks
// the input pieces that came from a library member, in the memory picture
// (a band along the top of the piece's stretch of its section's box) and in
// the table of a selected section's pieces. The main script has drawn the
// picture when this runs.
"use strict";

(function markLibraryMembers() {
  const report = JSON.parse(document.getElementById("link-report").textContent);
  const members = new Set((report.linkedMembers || []).map((member) => member.file));
  if (members.size === 0) return;
  for (const box of document.querySelectorAll("#memory-picture .box")) {
    const section = report.sections.find((s) => s.name === box.dataset.section);
    if (!section || section.length === 0) continue;
    for (const piece of section.pieces) {
      if (piece.kind === "gap" || !members.has(piece.file)) continue;
      const band = document.createElement("div");
      band.className = "inner-member";
      band.title = piece.file;
      band.style.left = (100 * piece.offset) / section.length + "%";
      band.style.width = (100 * piece.length) / section.length + "%";
      box.prepend(band);
    }
  }
  // The pieces table is drawn anew for each selected section.
  const details = document.getElementById("section-details");
  const mark = () => {
    for (const cell of details.querySelectorAll("tr.piece.input td.file")) {
      if (members.has(cell.textContent)) cell.parentElement.classList.add("member");
    }
  };
  new MutationObserver(mark).observe(details, { childList: true, subtree: true });
  document.documentElement.dataset.members = "marked";
})();
