#!/usr/bin/env python3
"""Writes a synthetic program for the linker: FILES object files and one
command file with a MEMORY and a SECTIONS directive.

Every object file has 28 words of .text, 12 of .data and 28 of .bss, GLOBALS
divided by FILES global definitions, and 32 relocations of the types 16, 40
and 41, each naming a global of another file (about half of them before the
file that defines it is read). Global names mix upper and lower case,
every other one is longer than 8 characters (so it lives in the string
table), and a reference spells about half of its names in another case than
the definition, so resolution has to fold them.

The objects are written as bytes (little-endian, long header form), not
through yaml2coff: the widest workload has a million symbols, and writing its
27 MiB directly takes a few seconds instead of minutes.

The output depends only on the arguments: the choices come from a fixed
integer generator, not from the random module, whose sequences may change
between interpreter versions. A test compares the link of these files with
stored checksums, so any change here changes those checksums too.
"""
import argparse
import os
import struct
import sys

WORKLOADS = {
    # name: (files, globals)
    "S": (10, 1_000),
    "10S": (100, 10_000),
    "100S": (1_000, 100_000),
    "wide": (1_000, 1_000_000),
}

TEXT_WORDS = 28
DATA_WORDS = 12
BSS_WORDS = 28
RELOCATIONS = 32
# The relocated fields: the first 20 words of .text and all 12 of .data.
TEXT_RELOCATED = 20
DATA_RELOCATED = RELOCATIONS - TEXT_RELOCATED

STYP_TEXT, STYP_DATA, STYP_BSS = 0x0020, 0x0040, 0x0080
C_EXT, C_STAT = 2, 3
R_RELWORD, R_PARTLS7, R_PARTMS9 = 16, 40, 41

FILE_HEADER = struct.Struct("<HHIIIHHH")      # 22 bytes
SECTION_HEADER = struct.Struct("<8sIIIIIIHHHBB")  # 40 bytes
RELOCATION = struct.Struct("<IIHH")           # 12 bytes
SYMBOL = struct.Struct("<8sIhHBB")            # 18 bytes
LONG_NAME = struct.Struct("<II")              # n_zeroes, n_offset


class Sequence:
    """A 64-bit linear congruential generator: the same numbers everywhere."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF

    def below(self, n):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        return (self.state >> 33) % n


def global_name(file, index):
    """The spelling of a definition; unique across the program without regard to case."""
    if index % 2:
        return "Axis%dCtl_Reg%d" % (file, index)   # longer than 8 characters
    # At most 8 characters while files and globals per file stay below 4096:
    # "q", up to 3 hex digits of the file, "x", up to 3 of the index.
    return "q%Xx%X" % (file, index)


def other_case(name):
    return name.swapcase()


def place(index):
    """Section number (1 .text, 2 .data, 3 .bss) and value of a definition."""
    kind = index % 4
    if kind < 2:
        return 1, (index * 7) % TEXT_WORDS
    if kind == 2:
        return 2, (index * 5) % DATA_WORDS
    return 3, (index * 3) % BSS_WORDS


def relocated_word(kind, seq):
    """The word a relocation patches, chosen so each type meets a plausible instruction."""
    if kind == R_PARTMS9:
        # Half of them are the page-load form that takes the page number.
        return 0xBC00 if seq.below(2) else 0x7600 | seq.below(0x100)
    if kind == R_PARTLS7:
        return 0x2000 | (seq.below(8) << 8)
    return seq.below(4)


def encode_name(name, strings):
    raw = name.encode("ascii")
    if len(raw) <= 8:
        return raw.ljust(8, b"\0")
    offset = 4 + len(strings)
    strings += raw + b"\0"
    return LONG_NAME.pack(0, offset)


def object_file(file, files, per_file, seed, external=None):
    """One object file; with `external`, a function of the generator, every
    third relocation instead names the global that it returns (one defined
    outside the object files, in a library member)."""
    seq = Sequence(seed * 1_000_003 + file)
    strings = bytearray()
    symbols = []

    for name in (".text", ".data", ".bss"):
        symbols.append(SYMBOL.pack(name.encode().ljust(8, b"\0"), 0, len(symbols) + 1, 0, C_STAT, 0))
    for index in range(per_file):
        scnum, value = place(index)
        symbols.append(SYMBOL.pack(encode_name(global_name(file, index), strings), value, scnum, 0, C_EXT, 0))

    # Each relocation names a global of another file through an undefined
    # entry of its own; a name chosen twice shares one entry.
    references = {}
    targets = []
    for r in range(RELOCATIONS):
        if external and r % 3 == 2:
            name = external(seq)
            if name not in references:
                references[name] = len(symbols)
                symbols.append(SYMBOL.pack(encode_name(name, strings), 0, 0, 0, C_EXT, 0))
            targets.append(references[name])
            continue
        other = file
        if files > 1:
            other = (file + 1 + seq.below(files - 1)) % files
        index = seq.below(per_file)
        key = (other, index)
        if key not in references:
            name = global_name(other, index)
            if seq.below(2):
                name = other_case(name)
            references[key] = len(symbols)
            symbols.append(SYMBOL.pack(encode_name(name, strings), 0, 0, 0, C_EXT, 0))
        targets.append(references[key])

    kinds = [R_RELWORD, R_PARTMS9, R_PARTLS7]
    text = [0x8000 | seq.below(0x1000) for _ in range(TEXT_WORDS)]
    data = [seq.below(0x10000) for _ in range(DATA_WORDS)]
    text_relocs = []
    for word in range(TEXT_RELOCATED):
        kind = kinds[word % 3]
        text[word] = relocated_word(kind, seq)
        text_relocs.append(RELOCATION.pack(word, targets[word], 0, kind))
    data_relocs = []
    for word in range(DATA_RELOCATED):
        data[word] = relocated_word(R_RELWORD, seq)
        data_relocs.append(RELOCATION.pack(word, targets[TEXT_RELOCATED + word], 0, R_RELWORD))

    headers_end = FILE_HEADER.size + 3 * SECTION_HEADER.size
    text_ptr = headers_end
    data_ptr = text_ptr + 2 * TEXT_WORDS
    text_rel_ptr = data_ptr + 2 * DATA_WORDS
    data_rel_ptr = text_rel_ptr + RELOCATION.size * len(text_relocs)
    symptr = data_rel_ptr + RELOCATION.size * len(data_relocs)

    out = [
        FILE_HEADER.pack(0x00C1, 3, 0, symptr, len(symbols), 0, 0x0100, 0x0092),
        SECTION_HEADER.pack(b".text\0\0\0", 0, 0, TEXT_WORDS, text_ptr, text_rel_ptr, 0,
                            len(text_relocs), 0, STYP_TEXT, 0, 0),
        SECTION_HEADER.pack(b".data\0\0\0", 0, 0, DATA_WORDS, data_ptr, data_rel_ptr, 0,
                            len(data_relocs), 0, STYP_DATA, 0, 0),
        SECTION_HEADER.pack(b".bss\0\0\0\0", 0, 0, BSS_WORDS, 0, 0, 0, 0, 0, STYP_BSS, 0, 1),
        struct.pack("<%dH" % TEXT_WORDS, *text),
        struct.pack("<%dH" % DATA_WORDS, *data),
        b"".join(text_relocs),
        b"".join(data_relocs),
        b"".join(symbols),
        struct.pack("<I", 4 + len(strings)) if strings else struct.pack("<I", 0),
        bytes(strings),
    ]
    return b"".join(out)


COMMAND_FILE = """\
/* Program and data memory of the synthetic program. */
MEMORY
{
    PAGE 0 : PROG : origin = 0x0100, length = 0xFF00
    PAGE 1 : DATA : origin = 0x0080, length = 0xFF80
}
SECTIONS
{
    .text : > PROG PAGE 0
    .data : > PROG PAGE 0
    .bss  : > DATA PAGE 1
}
"""


def object_name(file):
    return "f%04d.obj" % file


def generate(out_dir, files, total_globals, seed=1):
    """Writes the program into out_dir; returns the object file names in link order."""
    if files < 1 or total_globals < files or total_globals % files:
        raise ValueError("GLOBALS must be a positive multiple of FILES")
    per_file = total_globals // files
    if per_file > 0x1000 or files > 0x1000:
        raise ValueError("at most 4096 files and 4096 globals per file keep short names short")
    if files * (TEXT_WORDS + DATA_WORDS) > 0xFF00 or files * BSS_WORDS > 0xFF80:
        raise ValueError("the program would not fit its memory blocks")
    os.makedirs(out_dir, exist_ok=True)
    names = []
    for file in range(files):
        name = object_name(file)
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(object_file(file, files, per_file, seed))
        names.append(name)
    with open(os.path.join(out_dir, "link.cmd"), "w") as f:
        f.write(COMMAND_FILE)
    with open(os.path.join(out_dir, "objects.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    return names


# The library workload: LIBRARY_OBJECTS object files and one library of
# LIBRARY_MEMBERS small members, of which every LIBRARY_NEEDED_EVERY-th is
# needed: the objects reference each needed member, needed members reference
# needed members and the objects' globals, the others only each other.
LIBRARY_WORKLOAD = "lib"
LIBRARY_OBJECTS = 100
LIBRARY_OBJECT_GLOBALS = 10_000
LIBRARY_MEMBERS = 10_000
LIBRARY_NEEDED_EVERY = 10
MEMBER_TEXT_WORDS = 6
MEMBER_DATA_WORDS = 2
MEMBER_GLOBALS = 3
MEMBER_RELOCATIONS = 4


def member_name(member):
    return "m%05d.obj" % member


def member_global(member, index):
    if index % 2:
        return "Lib%dEntry%d" % (member, index)  # longer than 8 characters
    return "m%Xg%X" % (member, index)


def member_file(member, seed):
    seq = Sequence(seed * 7_000_001 + member)
    needed = member % LIBRARY_NEEDED_EVERY == 0
    strings = bytearray()
    symbols = [SYMBOL.pack(b".text\0\0\0", 0, 1, 0, C_STAT, 0), SYMBOL.pack(b".data\0\0\0", 0, 2, 0, C_STAT, 0)]
    for index in range(MEMBER_GLOBALS):
        scnum = 1 if index < MEMBER_GLOBALS - 1 else 2
        value = index if scnum == 1 else 0
        symbols.append(SYMBOL.pack(encode_name(member_global(member, index), strings), value, scnum, 0, C_EXT, 0))
    targets = []
    for r in range(MEMBER_RELOCATIONS):
        if needed and r == MEMBER_RELOCATIONS - 1:
            name = global_name(seq.below(LIBRARY_OBJECTS), seq.below(LIBRARY_OBJECT_GLOBALS // LIBRARY_OBJECTS))
        else:
            other = seq.below(LIBRARY_MEMBERS)
            if needed:
                other -= other % LIBRARY_NEEDED_EVERY
            elif other % LIBRARY_NEEDED_EVERY == 0:
                other += 1
            if other == member:
                other = (other + LIBRARY_NEEDED_EVERY) % LIBRARY_MEMBERS
            name = member_global(other, seq.below(MEMBER_GLOBALS))
        if seq.below(2):
            name = other_case(name)
        targets.append(len(symbols))
        symbols.append(SYMBOL.pack(encode_name(name, strings), 0, 0, 0, C_EXT, 0))
    text = [0x8000 | seq.below(0x1000) for _ in range(MEMBER_TEXT_WORDS)]
    data = [seq.below(0x10000) for _ in range(MEMBER_DATA_WORDS)]
    relocs = []
    for r in range(MEMBER_RELOCATIONS):
        text[r] = seq.below(4)
        relocs.append(RELOCATION.pack(r, targets[r], 0, R_RELWORD))
    text_ptr = FILE_HEADER.size + 2 * SECTION_HEADER.size
    data_ptr = text_ptr + 2 * MEMBER_TEXT_WORDS
    rel_ptr = data_ptr + 2 * MEMBER_DATA_WORDS
    symptr = rel_ptr + RELOCATION.size * len(relocs)
    return b"".join([
        FILE_HEADER.pack(0x00C1, 2, 0, symptr, len(symbols), 0, 0x0100, 0x0092),
        SECTION_HEADER.pack(b".text\0\0\0", 0, 0, MEMBER_TEXT_WORDS, text_ptr, rel_ptr, 0, len(relocs), 0,
                            STYP_TEXT, 0, 0),
        SECTION_HEADER.pack(b".data\0\0\0", 0, 0, MEMBER_DATA_WORDS, data_ptr, 0, 0, 0, 0, STYP_DATA, 0, 0),
        struct.pack("<%dH" % MEMBER_TEXT_WORDS, *text),
        struct.pack("<%dH" % MEMBER_DATA_WORDS, *data),
        b"".join(relocs),
        b"".join(symbols),
        struct.pack("<I", 4 + len(strings)) if strings else struct.pack("<I", 0),
        bytes(strings),
    ])


def archive(members):
    """A library in the common ar format, as the host's ar writes it for
    these objects: short names ending in "/", no symbol index."""
    out = [b"!<arch>\n"]
    for name, data in members:
        out.append(b"%-16s%-12d%-6d%-6d%-8s%-10d`\n" % (name.encode() + b"/", 0, 0, 0, b"644", len(data)))
        out.append(data + (b"\n" if len(data) % 2 else b""))
    return b"".join(out)


def generate_library(out_dir, seed=1):
    """Writes the library workload into out_dir: the objects (objects.txt),
    lib.a, and the needed members as files of their own under members/
    (members.txt, in member order), for the same link without the library."""
    per_file = LIBRARY_OBJECT_GLOBALS // LIBRARY_OBJECTS
    os.makedirs(os.path.join(out_dir, "members"), exist_ok=True)
    names = []
    for file in range(LIBRARY_OBJECTS):
        # Object o references needed members 10o to 10o + 9 of the needed ones.
        wanted = iter(range(10 * file, 10 * file + 10))

        def external(seq, wanted=wanted):
            return member_global(LIBRARY_NEEDED_EVERY * next(wanted), seq.below(MEMBER_GLOBALS))

        name = object_name(file)
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(object_file(file, LIBRARY_OBJECTS, per_file, seed, external))
        names.append(name)
    members, needed = [], []
    for member in range(LIBRARY_MEMBERS):
        data = member_file(member, seed)
        members.append((member_name(member), data))
        if member % LIBRARY_NEEDED_EVERY == 0:
            path = os.path.join("members", member_name(member))
            with open(os.path.join(out_dir, path), "wb") as f:
                f.write(data)
            needed.append(path)
    with open(os.path.join(out_dir, "lib.a"), "wb") as f:
        f.write(archive(members))
    with open(os.path.join(out_dir, "link.cmd"), "w") as f:
        f.write(COMMAND_FILE)
    with open(os.path.join(out_dir, "objects.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    with open(os.path.join(out_dir, "members.txt"), "w") as f:
        f.write("\n".join(needed) + "\n")
    return names, needed


def main(argv):
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("out", help="directory for the object files, link.cmd and objects.txt")
    p.add_argument("--workload", choices=sorted(WORKLOADS) + [LIBRARY_WORKLOAD],
                   help="one of the standard sizes, or lib: objects and a library")
    p.add_argument("--files", type=int, help="number of object files")
    p.add_argument("--globals", type=int, help="global definitions in all files together")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args(argv)
    if a.workload == LIBRARY_WORKLOAD:
        generate_library(a.out, a.seed)
        return 0
    files, total = WORKLOADS.get(a.workload, (None, None))
    files = a.files or files
    total = a.globals or total
    if not files or not total:
        p.error("give --workload or both --files and --globals")
    try:
        generate(a.out, files, total, a.seed)
    except ValueError as e:
        p.error(str(e))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
