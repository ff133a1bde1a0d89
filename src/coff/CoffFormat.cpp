#include "coff/CoffFormat.h"

#include <cstring>

namespace qrx {

std::string FixedName(const std::array<uint8_t, 8>& field) {
  // A name of exactly 8 characters has no NUL, so the field size bounds the scan. A field that
  // starts with zero bytes, as SetStringTableName leaves it, gives an empty string.
  size_t n = 0;
  while (n < field.size() && field[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(field.data()), n);
}

void SetFixedName(std::array<uint8_t, 8>& field, std::string_view name) {
  field.fill(0);
  // An empty name may have no bytes at all behind it (a null view).
  if (!name.empty()) std::memcpy(field.data(), name.data(), name.size() < 8 ? name.size() : 8);
}

FileHeader DecodeFileHeader(const uint8_t* p, bool longForm) {
  FileHeader h;
  h.f_magic = LoadU16(p + 0);
  h.f_nscns = LoadU16(p + 2);
  h.f_timdat = int32_t(LoadU32(p + 4));
  h.f_symptr = int32_t(LoadU32(p + 8));
  h.f_nsyms = int32_t(LoadU32(p + 12));
  h.f_opthdr = LoadU16(p + 16);
  h.f_flags = LoadU16(p + 18);
  // The short record ends at byte 20, so the magic stands in for the target id there;
  // EncodeFileHeader never writes that substitute back in short form.
  h.f_target_id = longForm ? LoadU16(p + 20) : h.f_magic;
  return h;
}

void EncodeFileHeader(const FileHeader& h, bool longForm, uint8_t* p) {
  StoreU16(p + 0, h.f_magic);
  StoreU16(p + 2, h.f_nscns);
  StoreU32(p + 4, uint32_t(h.f_timdat));
  StoreU32(p + 8, uint32_t(h.f_symptr));
  StoreU32(p + 12, uint32_t(h.f_nsyms));
  StoreU16(p + 16, h.f_opthdr);
  StoreU16(p + 18, h.f_flags);
  if (longForm) StoreU16(p + 20, h.f_target_id);
}

OptionalHeader DecodeOptionalHeader(const uint8_t* p) {
  OptionalHeader h;
  h.magic = LoadU16(p + 0);
  h.vstamp = LoadU16(p + 2);
  h.tsize = int32_t(LoadU32(p + 4));
  h.dsize = int32_t(LoadU32(p + 8));
  h.bsize = int32_t(LoadU32(p + 12));
  h.entry = int32_t(LoadU32(p + 16));
  h.text_start = int32_t(LoadU32(p + 20));
  h.data_start = int32_t(LoadU32(p + 24));
  return h;
}

void EncodeOptionalHeader(const OptionalHeader& h, uint8_t* p) {
  StoreU16(p + 0, h.magic);
  StoreU16(p + 2, h.vstamp);
  StoreU32(p + 4, uint32_t(h.tsize));
  StoreU32(p + 8, uint32_t(h.dsize));
  StoreU32(p + 12, uint32_t(h.bsize));
  StoreU32(p + 16, uint32_t(h.entry));
  StoreU32(p + 20, uint32_t(h.text_start));
  StoreU32(p + 24, uint32_t(h.data_start));
}

SectionHeader DecodeSectionHeader(const uint8_t* p) {
  SectionHeader h;
  std::memcpy(h.s_name.data(), p, 8);
  h.s_paddr = int32_t(LoadU32(p + 8));
  h.s_vaddr = int32_t(LoadU32(p + 12));
  h.s_size = int32_t(LoadU32(p + 16));
  h.s_scnptr = int32_t(LoadU32(p + 20));
  h.s_relptr = int32_t(LoadU32(p + 24));
  h.s_lnnoptr = int32_t(LoadU32(p + 28));
  h.s_nreloc = LoadU16(p + 32);
  h.s_nlnno = LoadU16(p + 34);
  h.s_flags = LoadU16(p + 36);
  h.s_reserved = p[38];
  h.s_page = p[39];
  return h;
}

void EncodeSectionHeader(const SectionHeader& h, uint8_t* p) {
  std::memcpy(p, h.s_name.data(), 8);
  StoreU32(p + 8, uint32_t(h.s_paddr));
  StoreU32(p + 12, uint32_t(h.s_vaddr));
  StoreU32(p + 16, uint32_t(h.s_size));
  StoreU32(p + 20, uint32_t(h.s_scnptr));
  StoreU32(p + 24, uint32_t(h.s_relptr));
  StoreU32(p + 28, uint32_t(h.s_lnnoptr));
  StoreU16(p + 32, h.s_nreloc);
  StoreU16(p + 34, h.s_nlnno);
  StoreU16(p + 36, h.s_flags);
  p[38] = h.s_reserved;
  p[39] = h.s_page;
}

SymbolEntry DecodeSymbolEntry(const uint8_t* p) {
  SymbolEntry e;
  // Copied raw, because bytes 4-7 may be a string-table offset behind four zeros, which cutting at
  // the first NUL would lose.
  std::memcpy(e.n_name.data(), p, 8);
  e.n_value = int32_t(LoadU32(p + 8));
  // Signed, so 0xFFFF on disk becomes -1; the encoder's cast restores the same bits.
  e.n_scnum = int16_t(LoadU16(p + 12));
  e.n_type = LoadU16(p + 14);
  e.n_sclass = p[16];
  e.n_numaux = p[17];
  return e;
}

void EncodeSymbolEntry(const SymbolEntry& e, uint8_t* p) {
  std::memcpy(p, e.n_name.data(), 8);
  StoreU32(p + 8, uint32_t(e.n_value));
  StoreU16(p + 12, uint16_t(e.n_scnum));
  StoreU16(p + 14, e.n_type);
  p[16] = e.n_sclass;
  p[17] = e.n_numaux;
}

RelocationEntry DecodeRelocation(const uint8_t* p, bool longForm) {
  RelocationEntry r;
  r.r_vaddr = int32_t(LoadU32(p + 0));
  if (longForm) {
    r.r_symndx = int32_t(LoadU32(p + 4));
    // The 4-byte index moves the fields after it two bytes further than in the short form.
    r.r_disp = int16_t(LoadU16(p + 8));
    r.r_type = LoadU16(p + 10);
  } else {
    r.r_symndx = int32_t(LoadU16(p + 4));  // zero-extended: 0xFFFF stays 65535
    r.r_disp = int16_t(LoadU16(p + 6));
    r.r_type = LoadU16(p + 8);
  }
  return r;
}

void EncodeRelocation(const RelocationEntry& r, bool longForm, uint8_t* p) {
  StoreU32(p + 0, uint32_t(r.r_vaddr));
  if (longForm) {
    StoreU32(p + 4, uint32_t(r.r_symndx));
    StoreU16(p + 8, uint16_t(r.r_disp));
    StoreU16(p + 10, r.r_type);
  } else {
    // Keeps the low 16 bits only: 65536 would be stored as 0, and -1 reads back as 65535.
    StoreU16(p + 4, uint16_t(r.r_symndx));
    StoreU16(p + 6, uint16_t(r.r_disp));
    StoreU16(p + 8, r.r_type);
  }
}

}  // namespace qrx
