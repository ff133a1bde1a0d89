#!/usr/bin/env python3
"""Writes a large synthetic link as yaml2coff input: FILES object files, each
with a .text section of CALLS call sites, GLOBALS global labels, and calls to
labels of other files (so most names are referenced before they are defined),
plus .data and .bss, and a command file that places them."""
import argparse
import os
import random

p = argparse.ArgumentParser()
p.add_argument("out")
p.add_argument("--files", type=int, default=200)
p.add_argument("--globals", type=int, default=100)
p.add_argument("--calls", type=int, default=200)
p.add_argument("--seed", type=int, default=1)
a = p.parse_args()
rnd = random.Random(a.seed)
os.makedirs(a.out, exist_ok=True)

def label(f, g):
    # Mixed case on purpose: resolution ignores letter case.
    name = "Motor_Axis%03d_Handler%03d" % (f, g)
    return name if (f + g) % 2 else name.upper()

for f in range(a.files):
    words = []
    relocs = []
    for c in range(a.calls):
        words += ["BE00", "0000"]
        tf = rnd.randrange(a.files)
        tg = rnd.randrange(a.globals)
        relocs.append("        - {vaddr: %d, symbol: %s, type: R_RELWORD}" % (2 * c + 1, label(tf, tg).lower()))
    syms = ["  - {name: .text, section: .text, class: C_STAT}"]
    for g in range(a.globals):
        syms.append("  - {name: %s, value: %d, section: .text, class: C_EXT}" % (label(f, g), (2 * g) % (2 * a.calls)))
    refs = sorted({r.split("symbol: ")[1].split(",")[0] for r in relocs})
    for r in refs:
        syms.append("  - {name: %s, class: C_EXT}" % r)
    with open(os.path.join(a.out, "m%03d.yaml" % f), "w") as out:
        out.write("sections:\n")
        out.write("  - name: .text\n    flags: [STYP_TEXT]\n    words: \"%s\"\n    relocations:\n" % " ".join(words))
        out.write("\n".join(relocs) + "\n")
        out.write("  - {name: .data, flags: [STYP_DATA], words: \"0001 0002 0003 0004\"}\n")
        out.write("  - {name: .bss, flags: [STYP_BSS], size: 8, page: 1}\n")
        out.write("symbols:\n" + "\n".join(syms) + "\n")

with open(os.path.join(a.out, "bench.cmd"), "w") as cmd:
    cmd.write("-o bench.out\nMEMORY\n{\n  PAGE 0 : PROG : origin = 0x0000, length = 0xFFFF\n"
              "  PAGE 1 : DATA : origin = 0x0000, length = 0xFFFF\n}\nSECTIONS\n{\n"
              "  .text : > PROG PAGE 0\n  .data : > PROG PAGE 0\n  .bss : > DATA PAGE 1\n}\n")
