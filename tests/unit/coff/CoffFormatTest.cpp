// Golden byte images of every header and entry form: each record is encoded
// from distinct field values, compared with the bytes written out by hand,
// and decoded back.
#include <gtest/gtest.h>

#include <vector>

#include "coff/CoffFormat.h"

namespace qrx {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes within each multi-byte field differ from one another, so a swapped byte order changes
// the image. Both file header tests start from these values.
FileHeader SampleFileHeader() {
  FileHeader h;
  h.f_magic = 0x00C1;
  h.f_nscns = 0x0203;
  // The literal does not fit a signed 32-bit integer, hence the cast. As a negative number it also
  // shows that the top bit survives both directions.
  h.f_timdat = int32_t(0x87654321);
  h.f_symptr = 0x00112233;
  h.f_nsyms = 0x44556677;
  // The size of the optional header in bytes, which appears in the images as 1C 00.
  h.f_opthdr = 28;
  h.f_flags = 0x0183;
  h.f_target_id = 0x0092;
  return h;
}

TEST(CoffFormat, FileHeaderLongFormGoldenImage) {
  const Bytes golden = {0xC1, 0x00, 0x03, 0x02, 0x21, 0x43, 0x65, 0x87, 0x33, 0x22, 0x11,
                        0x00, 0x77, 0x66, 0x55, 0x44, 0x1C, 0x00, 0x83, 0x01, 0x92, 0x00};
  // The two extra bytes stand guard behind the header: index 22 must still hold 0xEE after
  // encoding. The fill also exposes a header byte that the encoder skips.
  Bytes image(kFileHeaderLongSize + 2, 0xEE);
  EncodeFileHeader(SampleFileHeader(), true, image.data());
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 22), golden);
  EXPECT_EQ(image[22], 0xEE) << "encoder wrote past the 22-byte header";

  // Decoding starts from the handwritten bytes, not from the encoder's output, so matching
  // mistakes in the two directions cannot cancel out.
  FileHeader back = DecodeFileHeader(golden.data(), true);
  EXPECT_EQ(back.f_magic, 0x00C1);
  EXPECT_EQ(back.f_nscns, 0x0203);
  EXPECT_EQ(back.f_timdat, int32_t(0x87654321));
  EXPECT_EQ(back.f_symptr, 0x00112233);
  EXPECT_EQ(back.f_nsyms, 0x44556677);
  EXPECT_EQ(back.f_opthdr, 28);
  EXPECT_EQ(back.f_flags, 0x0183);
  EXPECT_EQ(back.f_target_id, 0x0092);
}

TEST(CoffFormat, FileHeaderShortFormGoldenImage) {
  // The sample's f_target_id of 0x0092 stays set here, yet it must not show up in the 20 bytes
  // written.
  FileHeader h = SampleFileHeader();
  h.f_magic = 0x00C0;
  const Bytes golden = {0xC0, 0x00, 0x03, 0x02, 0x21, 0x43, 0x65, 0x87, 0x33, 0x22,
                        0x11, 0x00, 0x77, 0x66, 0x55, 0x44, 0x1C, 0x00, 0x83, 0x01};
  // The buffer has room for the long form, so that bytes 20 and 21 can be seen to stay untouched.
  Bytes image(kFileHeaderLongSize, 0xEE);
  EncodeFileHeader(h, false, image.data());
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 20), golden);
  EXPECT_EQ(image[20], 0xEE) << "the short form has no target id";
  EXPECT_EQ(image[21], 0xEE);

  // The short form's target id is its first word.
  FileHeader back = DecodeFileHeader(golden.data(), false);
  EXPECT_EQ(back.f_magic, 0x00C0);
  EXPECT_EQ(back.f_target_id, 0x00C0);
  EXPECT_EQ(back.f_flags, 0x0183);
}

TEST(CoffFormat, OptionalHeaderGoldenImage) {
  OptionalHeader h;
  h.magic = 0x0108;
  h.vstamp = 0x0294;
  h.tsize = 0x01020304;
  h.dsize = 0x05060708;
  h.bsize = 0x090A0B0C;
  // The upper half is stored as it is: the value becomes 34 12 FF FF in the image.
  h.entry = int32_t(0xFFFF1234);
  h.text_start = 0x00002000;
  h.data_start = 0x00008000;
  const Bytes golden = {0x08, 0x01, 0x94, 0x02, 0x04, 0x03, 0x02, 0x01, 0x08, 0x07, 0x06, 0x05, 0x0C, 0x0B,
                        0x0A, 0x09, 0x34, 0x12, 0xFF, 0xFF, 0x00, 0x20, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};
  // The buffer is exactly as long as the constant says, and comparing whole vectors compares
  // lengths too, so this also pins the constant at 28.
  Bytes image(kOptionalHeaderSize);
  EncodeOptionalHeader(h, image.data());
  EXPECT_EQ(image, golden);
  OptionalHeader back = DecodeOptionalHeader(golden.data());
  EXPECT_EQ(back.magic, 0x0108);
  EXPECT_EQ(back.vstamp, 0x0294);
  EXPECT_EQ(back.tsize, 0x01020304);
  EXPECT_EQ(back.dsize, 0x05060708);
  EXPECT_EQ(back.bsize, 0x090A0B0C);
  EXPECT_EQ(back.entry, int32_t(0xFFFF1234));
  EXPECT_EQ(back.text_start, 0x2000);
  EXPECT_EQ(back.data_start, 0x8000);
}

TEST(CoffFormat, SectionHeaderGoldenImage) {
  SectionHeader h;
  SetFixedName(h.s_name, "abcdefgh");  // 8 characters: no NUL
  h.s_paddr = 0x11223344;
  h.s_vaddr = 0x55667788;
  h.s_size = 0x00000100;
  h.s_scnptr = 0x00000032;
  h.s_relptr = 0x00000400;
  h.s_lnnoptr = int32_t(0x99AABBCC);
  h.s_nreloc = 0x0102;
  h.s_nlnno = 0x0304;
  h.s_flags = 0x0720;
  // The last two fields take one byte each, at offsets 38 and 39 of the 40-byte header.
  h.s_reserved = 0x5A;
  h.s_page = 1;
  const Bytes golden = {'a',  'b',  'c',  'd',  'e',  'f',  'g',  'h',  0x44, 0x33, 0x22, 0x11, 0x88, 0x77,
                        0x66, 0x55, 0x00, 0x01, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00,
                        0xCC, 0xBB, 0xAA, 0x99, 0x02, 0x01, 0x04, 0x03, 0x20, 0x07, 0x5A, 0x01};
  Bytes image(kSectionHeaderSize);
  EncodeSectionHeader(h, image.data());
  EXPECT_EQ(image, golden);
  SectionHeader back = DecodeSectionHeader(golden.data());
  // With all 8 bytes in use there is no NUL to stop at, so the end of the name has to come from
  // the size of the field.
  EXPECT_EQ(FixedName(back.s_name), "abcdefgh");
  EXPECT_EQ(back.s_paddr, 0x11223344);
  EXPECT_EQ(back.s_vaddr, 0x55667788);
  EXPECT_EQ(back.s_size, 0x100);
  EXPECT_EQ(back.s_scnptr, 0x32);
  EXPECT_EQ(back.s_relptr, 0x400);
  EXPECT_EQ(back.s_lnnoptr, int32_t(0x99AABBCC));
  EXPECT_EQ(back.s_nreloc, 0x0102);
  EXPECT_EQ(back.s_nlnno, 0x0304);
  EXPECT_EQ(back.s_flags, 0x0720);
  EXPECT_EQ(back.s_reserved, 0x5A);
  EXPECT_EQ(back.s_page, 1);
}

TEST(CoffFormat, FixedNamesArePaddedAndCut) {
  std::array<uint8_t, 8> field;
  // Stale bytes make the padding visible: without it the three bytes after ".text" would remain
  // 0xEE.
  field.fill(0xEE);
  SetFixedName(field, ".text");
  EXPECT_EQ(field, (std::array<uint8_t, 8>{'.', 't', 'e', 'x', 't', 0, 0, 0}));
  EXPECT_EQ(FixedName(field), ".text");
  // The ninth character is dropped and no room is kept for a NUL.
  SetFixedName(field, "ninechars");
  EXPECT_EQ(FixedName(field), "ninechar");
}

TEST(CoffFormat, SymbolEntryGoldenImage) {
  SymbolEntry e;
  SetFixedName(e.n_name, "_main");
  e.n_value = 0x00012345;
  // Negative section numbers are stored as 16-bit two's complement, here FE FF, and must come back
  // sign-extended.
  e.n_scnum = -2;
  e.n_type = 0x0024;
  e.n_sclass = 2;
  e.n_numaux = 1;
  const Bytes golden = {'_', 'm', 'a', 'i', 'n', 0, 0, 0, 0x45, 0x23, 0x01, 0x00, 0xFE, 0xFF, 0x24, 0x00, 0x02, 0x01};
  Bytes image(kSymbolEntrySize);
  EncodeSymbolEntry(e, image.data());
  EXPECT_EQ(image, golden);
  SymbolEntry back = DecodeSymbolEntry(golden.data());
  EXPECT_EQ(FixedName(back.n_name), "_main");
  EXPECT_EQ(back.n_value, 0x12345);
  EXPECT_EQ(back.n_scnum, -2);
  EXPECT_EQ(back.n_type, 0x0024);
  EXPECT_EQ(back.n_sclass, 2);
  EXPECT_EQ(back.n_numaux, 1);

  // The string-table form: n_zeroes 0, then n_offset.
  e.SetStringTableName(0x0104);
  // The first four bytes must be zero, which also shows that "_main" was cleared, and 0x0104
  // follows with its low byte first. The name and the offset share these 8 bytes, so an entry
  // holds one or the other.
  EncodeSymbolEntry(e, image.data());
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), (Bytes{0, 0, 0, 0, 0x04, 0x01, 0, 0}));
  EXPECT_EQ(DecodeSymbolEntry(image.data()).n_zeroes(), 0);
  EXPECT_EQ(DecodeSymbolEntry(image.data()).n_offset(), 0x0104);
}

TEST(CoffFormat, AuxiliaryEntryBytesSurviveDecodeAndEncode) {
  Bytes aux(kSymbolEntrySize);
  // 37 is odd, so the 18 bytes all differ: 0xF0, 0xD5, 0xBA and so on. A byte that was lost or
  // moved on the way through the symbol fields would therefore show.
  for (size_t i = 0; i < aux.size(); ++i) aux[i] = uint8_t(0xF0 ^ (i * 37));
  Bytes again(kSymbolEntrySize);
  EncodeSymbolEntry(DecodeSymbolEntry(aux.data()), again.data());
  EXPECT_EQ(again, aux);
}

TEST(CoffFormat, RelocationLongFormGoldenImage) {
  RelocationEntry r;
  r.r_vaddr = 0x00001234;
  // The long form keeps the index in 32 bits and the displacement in 16, so -1 becomes four FF
  // bytes and -3 becomes FD FF.
  r.r_symndx = -1;
  r.r_disp = -3;
  r.r_type = 42;
  const Bytes golden = {0x34, 0x12, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0x2A, 0x00};
  Bytes image(kRelocationLongSize);
  EncodeRelocation(r, true, image.data());
  EXPECT_EQ(image, golden);
  RelocationEntry back = DecodeRelocation(golden.data(), true);
  EXPECT_EQ(back.r_vaddr, 0x1234);
  EXPECT_EQ(back.r_symndx, -1);
  EXPECT_EQ(back.r_disp, -3);
  EXPECT_EQ(back.r_type, 42);
}

TEST(CoffFormat, RelocationShortFormGoldenImage) {
  RelocationEntry r;
  r.r_vaddr = 0x00001234;
  // The short form stores the index in 16 bits, which makes the entry 10 bytes long instead of 12.
  r.r_symndx = 0x0007;
  r.r_disp = 0x0102;
  r.r_type = 16;
  const Bytes golden = {0x34, 0x12, 0x00, 0x00, 0x07, 0x00, 0x02, 0x01, 0x10, 0x00};
  Bytes image(kRelocationShortSize + 2, 0xEE);
  EncodeRelocation(r, false, image.data());
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 10), golden);
  EXPECT_EQ(image[10], 0xEE) << "encoder wrote past the 10-byte entry";
  RelocationEntry back = DecodeRelocation(golden.data(), false);
  EXPECT_EQ(back.r_symndx, 7);
  EXPECT_EQ(back.r_disp, 0x0102);
  EXPECT_EQ(back.r_type, 16);

  // A section-relative index is zero-extended from 16 bits.
  const Bytes relative = {0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0x10, 0};
  // Read as signed, FF FF would give -1 as in the long form, so code that looks for
  // section-relative entries has to accept 65535 as well.
  EXPECT_EQ(DecodeRelocation(relative.data(), false).r_symndx, 65535);
}

}  // namespace
}  // namespace qrx
