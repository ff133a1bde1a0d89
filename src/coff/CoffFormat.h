// On-disk layout of the TI-style COFF files this linker reads and writes.
//
// Every record is a plain struct decoded from, and encoded to, little-endian
// bytes field by field. Nothing here ever reinterprets a byte buffer as a
// struct, so host padding and endianness cannot leak into a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qrx {

// Sizes of the fixed records, in bytes.
inline constexpr size_t kFileHeaderLongSize = 22;   // version 1: with f_target_id
inline constexpr size_t kFileHeaderShortSize = 20;  // version 0
inline constexpr size_t kOptionalHeaderSize = 28;
inline constexpr size_t kSectionHeaderSize = 40;
inline constexpr size_t kSymbolEntrySize = 18;
inline constexpr size_t kRelocationLongSize = 12;
inline constexpr size_t kRelocationShortSize = 10;

// File header magic numbers and flags.
inline constexpr uint16_t kMagicVersion0 = 0x00C0;
inline constexpr uint16_t kMagicVersion1 = 0x00C1;
inline constexpr uint16_t kTargetId = 0x0092;
inline constexpr uint16_t F_RELFLG = 0x0001;
inline constexpr uint16_t F_EXEC = 0x0002;
inline constexpr uint16_t F_LNNO = 0x0004;
inline constexpr uint16_t F_LSYMS = 0x0008;
inline constexpr uint16_t F_LITTLE = 0x0100;
inline constexpr uint16_t kOutputFileFlags = 0x0183;
inline constexpr uint16_t kStrippedFileFlags = 0x000C;

inline constexpr uint16_t kOptionalMagic = 0x0108;
inline constexpr uint16_t kOptionalVstamp = 0x0294;

// Section flags.
inline constexpr uint32_t STYP_TEXT = 0x0020;
inline constexpr uint32_t STYP_DATA = 0x0040;
inline constexpr uint32_t STYP_BSS = 0x0080;
inline constexpr uint32_t kPageAlignMask = 0x0700;

// Storage classes.
inline constexpr uint8_t C_NULL = 0;
inline constexpr uint8_t C_AUTO = 1;
inline constexpr uint8_t C_EXT = 2;
inline constexpr uint8_t C_STAT = 3;
inline constexpr uint8_t C_EXTDEF = 5;
inline constexpr uint8_t C_MOS = 8;
inline constexpr uint8_t C_STRTAG = 10;
inline constexpr uint8_t C_MOU = 11;
inline constexpr uint8_t C_UNTAG = 12;
inline constexpr uint8_t C_TPDEF = 13;
inline constexpr uint8_t C_ENTAG = 15;
inline constexpr uint8_t C_BLOCK = 100;
inline constexpr uint8_t C_FCN = 101;
inline constexpr uint8_t C_EOS = 102;
inline constexpr uint8_t C_FILE = 103;

// Basic and derived types.
inline constexpr uint16_t T_STRUCT = 8;
inline constexpr uint16_t T_UNION = 9;
inline constexpr uint16_t T_ENUM = 10;
inline constexpr uint16_t T_MOE = 11;
inline constexpr uint16_t DT_NON = 0;
inline constexpr uint16_t DT_PTR = 1;
inline constexpr uint16_t DT_FCN = 2;
inline constexpr uint16_t DT_ARY = 3;

// Relocation types.
inline constexpr uint16_t R_RELBYTE = 15;
inline constexpr uint16_t R_RELWORD = 16;
inline constexpr uint16_t R_PARTLS7 = 40;
inline constexpr uint16_t R_PARTMS9 = 41;
inline constexpr uint16_t R_REL13 = 42;

// Little-endian primitives.
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

struct FileHeader {
  uint16_t f_magic = 0;
  uint16_t f_nscns = 0;
  int32_t f_timdat = 0;
  int32_t f_symptr = 0;
  int32_t f_nsyms = 0;
  uint16_t f_opthdr = 0;
  uint16_t f_flags = 0;
  uint16_t f_target_id = 0;  // absent on disk in the short form
};

struct OptionalHeader {
  uint16_t magic = 0;
  uint16_t vstamp = 0;
  int32_t tsize = 0;
  int32_t dsize = 0;
  int32_t bsize = 0;
  int32_t entry = 0;
  int32_t text_start = 0;
  int32_t data_start = 0;
};

struct SectionHeader {
  std::array<uint8_t, 8> s_name{};
  int32_t s_paddr = 0;
  int32_t s_vaddr = 0;
  int32_t s_size = 0;
  int32_t s_scnptr = 0;
  int32_t s_relptr = 0;
  int32_t s_lnnoptr = 0;
  uint16_t s_nreloc = 0;
  uint16_t s_nlnno = 0;
  uint16_t s_flags = 0;
  uint8_t s_reserved = 0;
  uint8_t s_page = 0;
};

// One 18-byte symbol-table entry. An auxiliary entry uses the same 18 bytes
// for its own fields; decoding it into these fields and encoding it back is
// lossless, so auxiliary entries travel through the link unchanged.
struct SymbolEntry {
  std::array<uint8_t, 8> n_name{};  // or n_zeroes (bytes 0-3) and n_offset (bytes 4-7)
  int32_t n_value = 0;
  int16_t n_scnum = 0;
  uint16_t n_type = 0;
  uint8_t n_sclass = 0;
  uint8_t n_numaux = 0;

  int32_t n_zeroes() const { return int32_t(LoadU32(n_name.data())); }
  int32_t n_offset() const { return int32_t(LoadU32(n_name.data() + 4)); }
  void SetStringTableName(int32_t offset) {
    StoreU32(n_name.data(), 0);
    StoreU32(n_name.data() + 4, uint32_t(offset));
  }
  // The first 32-bit word of an auxiliary entry (a tag index in most formats).
  uint32_t FirstWord() const { return LoadU32(n_name.data()); }
  void SetFirstWord(uint32_t v) { StoreU32(n_name.data(), v); }
};

struct RelocationEntry {
  int32_t r_vaddr = 0;
  int32_t r_symndx = 0;
  int16_t r_disp = 0;
  uint16_t r_type = 0;
};

// The name held in a fixed 8-byte field: the bytes up to the first NUL.
std::string FixedName(const std::array<uint8_t, 8>& field);
// Fills an 8-byte field with the first 8 characters of `name`, NUL padded.
void SetFixedName(std::array<uint8_t, 8>& field, std::string_view name);

// Decoders read exactly the record's size from `p`; encoders write it.
FileHeader DecodeFileHeader(const uint8_t* p, bool longForm);
void EncodeFileHeader(const FileHeader& h, bool longForm, uint8_t* p);
OptionalHeader DecodeOptionalHeader(const uint8_t* p);
void EncodeOptionalHeader(const OptionalHeader& h, uint8_t* p);
SectionHeader DecodeSectionHeader(const uint8_t* p);
void EncodeSectionHeader(const SectionHeader& h, uint8_t* p);
SymbolEntry DecodeSymbolEntry(const uint8_t* p);
void EncodeSymbolEntry(const SymbolEntry& e, uint8_t* p);
// The short (10-byte) form stores r_symndx in 16 bits; decoding zero-extends it.
RelocationEntry DecodeRelocation(const uint8_t* p, bool longForm);
void EncodeRelocation(const RelocationEntry& r, bool longForm, uint8_t* p);

}  // namespace qrx
