// coff2yaml prints a COFF file of this linker's format as YAML; yaml2coff
// builds the file back from it. The end-to-end tests describe their input
// objects in this form, so it is meant to be written by hand:
//
//   header:                        # the whole mapping may be left out
//     magic: 0x00C1                # default; 0x00C0 (or 0x0092) gives the 20-byte short form
//     flags: [F_RELFLG, F_LITTLE]  # names or numbers, ORed; default none
//   optionalHeader:                # only when given; then opthdr is 28
//     entry: 0x0100
//   sections:
//     - name: .text
//       vaddr: 0x0100              # paddr defaults to vaddr
//       flags: [STYP_TEXT]
//       words: "1234 0000 5678"    # hex words, or a sequence of numbers [0x1234, 0, 22136]
//       relocations:
//         - {vaddr: 0x1, symbol: counter, type: R_RELWORD}
//     - {name: .bss, flags: [STYP_BSS], size: 100, page: 1}
//   symbols:
//     - {name: .file, section: N_DEBUG, class: C_FILE, aux: [{file: main.asm}]}
//     - {name: .text, section: .text, class: C_STAT, aux: [{scnlen: 3, nreloc: 1}]}
//     - {name: start_of_program, value: 0x2, section: .text, class: C_EXT}
//     - {name: counter, class: C_EXT}     # section N_UNDEF: a reference
//
// Records and their keys (default in brackets; "computed" values follow the
// layout below and may each be overridden, e.g. to build a malformed file):
//   header         magic [0x00C1], target_id [0x0092, long form only], timdat [0],
//                  flags [0], nscns, symptr, nsyms, opthdr [computed]
//   optionalHeader magic [0x0108], vstamp [0x0294], entry [0]; tsize, dsize, bsize
//                  (summed sizes of the text, data, bss sections; several type bits
//                  count as data, then text), text_start, data_start (lowest vaddr of
//                  the text, data sections; 0 when there is none) [computed]
//   sections[]     name (at most 8 characters), rawName (the 8 bytes of s_name, 16 hex
//                  digits; name is then only a note), paddr [vaddr], vaddr [0], size
//                  [number of words], flags [0], page [0], words; scnptr, relptr, nreloc
//                  [computed]; lnnoptr, nlnno, reserved [0]; relocations
//   relocations[]  vaddr, type (R_RELBYTE, R_RELWORD, R_PARTLS7, R_PARTMS9, R_REL13 or a
//                  number), and symbol (the first main entry of that name) or symndx (an
//                  entry index; -1 section-relative; both given: they must agree); disp [0]
//   symbols[]      name, class (C_EXT, C_STAT, C_FILE, ... or a number), value [0],
//                  section [N_UNDEF] (a section name, a number, N_UNDEF, N_ABS or
//                  N_DEBUG), type [0], numaux [number of aux entries], aux;
//                  index (checked against the entry's position); offset (n_name refers
//                  to this string-table offset) or rawName (the 8 bytes of n_name), after
//                  which name is only a note
//   aux[]          raw (all 18 bytes as 36 hex digits), and by the main entry's kind:
//                  C_FILE: file (at most 14 characters); C_STAT of type 0: scnlen, nreloc,
//                  nlnno; a function (first derived type DT_FCN, as in type 0x0020): tag,
//                  fsize, lnnoptr, endndx; any other: tag, size. Decoded fields are put
//                  over raw (or zeros) and must agree with it.
//   top level      stringTableSize [computed; the size field counts itself], stringTable
//                  (explicit bytes after the size field; longer names are appended),
//                  gaps (bytes that lie outside every part: a list of {offset, bytes},
//                  bytes as hex digit pairs), truncate (cut the file after this many bytes)
//
// Layout. The parts come in the output writer's order: file header (22 or
// 20 bytes), optional header, section headers, the raw data of each section
// in order, the relocation entries of each section in order (12 or 10
// bytes, after the header form), the symbol table and the string table right
// after it. Every offset written in the YAML is honoured: a part given
// scnptr, relptr or symptr is put at that offset, and a part without one
// follows the part before it. An offset that cannot be a position is written
// into its header alone, and its part follows the one before it as if no
// offset were given: a negative one, a scnptr or symptr of 0 (which tells a
// reader there is no such part), or one that would end the part past 2 GiB.
// A part without bytes takes no room. Room that no part covers is zeros, or
// the bytes that `gaps` gives for it; the file ends with the last byte of a
// part or a gap. Where offsets make parts overlap, the later part's bytes
// stand, and the headers stand over everything.
//
// A section has no raw data (scnptr 0, words not allowed) when it is given
// scnptr: 0, or is STYP_BSS without a scnptr of its own; a text section
// keeps a raw-data position even when empty, as the writer gives it; an
// initialised section given a size (at most 65536) but no words is filled
// with zeros. Symbol names longer than 8 characters go to the string table,
// each its own copy. Without `symbols` the file has neither a symbol nor a
// string table (symptr 0); with `symbols: []` it has an empty table and a
// 4-byte string table. Every number is decimal or 0x-prefixed hex, and a
// field takes both its signed and unsigned range (-1 is 0xFFFF in 16 bits).
//
// coff2yaml prints computed values too, finds each part through the pointers
// of the headers, and takes the next n_numaux entries (as far as the table
// goes) as a symbol's aux entries. Where bytes would not come back from a
// plain name (bytes after a NUL, a string table the builder would not make),
// it prints rawName, offset and stringTable instead. Every offset is printed,
// and as `gaps` every stretch outside the parts that holds a byte other than
// zero (from its first such byte to its last), and the file's last byte when
// no part ends there. So yaml2coff of coff2yaml's output gives back the same
// bytes for every file coff2yaml reads, whatever order its parts are in and
// whatever lies between them, and coff2yaml of that file prints the same
// YAML again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qrx::coffyaml {

struct DumpOptions {
  bool headersOnly = false;  // file, optional and section headers only
};

// Prints `file` as YAML into `yaml`. A malformed file (any part that lies
// outside it, an impossible count or size) gives false and a one-line
// description in `error`; nothing is read out of bounds.
bool DumpCoff(const std::vector<uint8_t>& file, const DumpOptions& options, std::string& yaml, std::string& error);

// Builds the file described by `yamlText` into `file`. Bad input gives false
// and a one-line "LINE:COLUMN: what" description in `error`.
bool BuildCoff(const std::string& yamlText, std::vector<uint8_t>& file, std::string& error);

// Reads a whole file, or standard input for "-". On failure `error` says why
// ("cannot open: No such file or directory").
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

}  // namespace qrx::coffyaml
