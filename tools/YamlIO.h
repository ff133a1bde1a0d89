// A small two-direction YAML mapper.
//
// Each record of the YAML form is described once, by a function that names
// its keys and the codec of each value:
//
//   void MapThing(Io& io, Thing& t) {
//     io.Required("name", t.name, Text{});
//     io.Optional("size", t.size, Number<int32_t>{});
//   }
//
// Run with a writing Io, the function prints the record; run with a reading
// Io, it fills the record from a parsed node and checks every value. Because
// the dumper and the builder run the same function, their formats cannot
// drift apart. A reading Io keeps the first error (with its line and column)
// and then does nothing more, so a mapping function never has to test for
// failure itself; keys that no mapping asked for are reported as unknown.
#pragma once

#include <yaml-cpp/yaml.h>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace qrx::coffyaml {

// The first error met while reading, as "LINE:COLUMN: what".
struct Diagnostics {
  bool failed = false;
  std::string message;
  void Error(const YAML::Mark& at, const std::string& what);
};

struct NamedValue {
  const char* name;
  uint32_t value;
};

// --- Codecs: how one value is written and read -----------------------------

// Parses decimal or 0x-prefixed hexadecimal text, optionally negative, into
// the bit pattern of a `bits`-wide field. Both signed and unsigned readings of
// the field are accepted: a 16-bit field takes -32768 to 65535.
bool ParseInteger(const std::string& text, int bits, uint64_t& pattern);
std::string FormatHex(uint64_t value, int minDigits);

template <typename T>
struct Number {
  static_assert(std::is_integral_v<T>);
  bool hex = false;

  void Emit(YAML::Emitter& out, const T& v) const {
    using U = std::make_unsigned_t<T>;
    if (hex)
      out << FormatHex(U(v), 4);
    else
      out << std::to_string(v);
  }
  bool Parse(const YAML::Node& n, T& v, std::string& err) const {
    uint64_t pattern = 0;
    if (!n.IsScalar() || !ParseInteger(n.Scalar(), int(8 * sizeof(T)), pattern)) {
      err = "expected a " + std::to_string(8 * sizeof(T)) + "-bit number";
      return false;
    }
    v = T(std::make_unsigned_t<T>(pattern));
    return true;
  }
};

// A value given by name where it has one, as a number otherwise.
template <typename T>
struct Enum {
  std::span<const NamedValue> names;

  void Emit(YAML::Emitter& out, const T& v) const {
    for (const NamedValue& nv : names)
      if (nv.value == uint32_t(v)) {
        out << nv.name;
        return;
      }
    out << std::to_string(v);
  }
  bool Parse(const YAML::Node& n, T& v, std::string& err) const {
    if (n.IsScalar()) {
      for (const NamedValue& nv : names)
        if (n.Scalar() == nv.name) {
          v = T(nv.value);
          return true;
        }
    }
    if (Number<T>{}.Parse(n, v, err)) return true;
    err = "expected a name (" + NameList() + ") or a number";
    return false;
  }
  std::string NameList() const {
    std::string s;
    for (const NamedValue& nv : names) s += (s.empty() ? "" : ", ") + std::string(nv.name);
    return s;
  }
};

// A bit set: a sequence of flag names and numbers, ORed together. Written as
// the names of the known bits followed by one number for the unnamed ones,
// with the whole value as a comment.
template <typename T>
struct Flags {
  std::span<const NamedValue> names;

  void Emit(YAML::Emitter& out, const T& v) const {
    out << YAML::Flow << YAML::BeginSeq;
    uint32_t rest = v;
    for (const NamedValue& nv : names)
      if ((rest & nv.value) == nv.value && nv.value != 0) {
        out << nv.name;
        rest &= ~nv.value;
      }
    if (rest != 0) out << FormatHex(rest, 4);
    out << YAML::EndSeq;
  }
  std::string Note(const T& v) const { return v != 0 ? FormatHex(v, 4) : std::string(); }
  bool Parse(const YAML::Node& n, T& v, std::string& err) const {
    Enum<T> one{names};
    if (n.IsScalar()) return one.Parse(n, v, err);
    if (!n.IsSequence()) {
      err = "expected a sequence of flag names and numbers";
      return false;
    }
    v = 0;
    for (const YAML::Node& item : n) {
      T bit = 0;
      if (!one.Parse(item, bit, err)) return false;
      v = T(v | bit);
    }
    return true;
  }
};

// A string; `maxLength` 0 means any length.
struct Text {
  size_t maxLength = 0;
  void Emit(YAML::Emitter& out, const std::string& v) const { out << v; }
  bool Parse(const YAML::Node& n, std::string& v, std::string& err) const;
};

// Bytes as a string of hex digit pairs (white space ignored); `size` 0 means
// any number of bytes. Long runs are written as a literal block, 32 bytes a line.
struct HexBytes {
  size_t size = 0;
  void Emit(YAML::Emitter& out, const std::vector<uint8_t>& v) const;
  bool Parse(const YAML::Node& n, std::vector<uint8_t>& v, std::string& err) const;
};

// 16-bit words: either a string of hex words ("1234 00FF", the dumper's
// form, 8 a line) or a sequence of numbers ([0x1234, 255]).
struct Words {
  void Emit(YAML::Emitter& out, const std::vector<uint16_t>& v) const;
  bool Parse(const YAML::Node& n, std::vector<uint16_t>& v, std::string& err) const;
};

// --- The mapper ------------------------------------------------------------

enum class Style { Block, Flow };

class Io {
 public:
  // Writes mapping entries into `out`, which must be inside a map.
  Io(YAML::Emitter& out, bool flow) : out_(&out), flow_(flow) {}
  // Reads the entries of `node`, which must be a map.
  Io(const YAML::Node& node, Diagnostics& diag) : node_(node), diag_(&diag) {}

  bool Outputting() const { return out_ != nullptr; }
  bool Ok() const { return out_ != nullptr || !diag_->failed; }
  // Where the record being read starts (for errors found after reading).
  YAML::Mark Mark() const { return out_ ? YAML::Mark::null_mark() : node_.Mark(); }
  void Error(const std::string& what) {
    if (!out_) diag_->Error(node_.Mark(), what);
  }

  // A key that must be present when reading; always written.
  template <typename T, typename C>
  void Required(const char* key, T& v, const C& codec) {
    if (out_) return Put(key, v, codec);
    const YAML::Node n = Take(key);
    if (!Ok()) return;
    if (!n)
      diag_->Error(node_.Mark(), std::string("missing key '") + key + "'");
    else
      Get(key, n, v, codec);
  }
  // A key whose value keeps its default when absent; always written.
  template <typename T, typename C>
  void Field(const char* key, T& v, const C& codec) {
    if (out_) return Put(key, v, codec);
    const YAML::Node n = Take(key);
    if (Ok() && n) Get(key, n, v, codec);
  }
  // Like Field, but written only when the value is not `def`.
  template <typename T, typename C>
  void Rare(const char* key, T& v, const C& codec, const T& def) {
    if (out_) {
      if (!(v == def)) Put(key, v, codec);
      return;
    }
    Field(key, v, codec);
  }
  // A value that is computed unless given; written when set.
  template <typename T, typename C>
  void Optional(const char* key, std::optional<T>& v, const C& codec) {
    if (out_) {
      if (v) Put(key, *v, codec);
      return;
    }
    const YAML::Node n = Take(key);
    if (!Ok() || !n) return;
    v.emplace();
    Get(key, n, *v, codec);
  }

  // A nested record, always written, defaults when absent.
  template <typename T, typename Fn>
  void Record(const char* key, T& v, Fn fn, Style style) {
    if (out_) {
      *out_ << YAML::Key << key << YAML::Value;
      PutRecord(v, fn, style);
      return;
    }
    const YAML::Node n = Take(key);
    if (Ok() && n) GetRecord(Quoted(key), n, v, fn);
  }
  // A nested record present or not.
  template <typename T, typename Fn>
  void Record(const char* key, std::optional<T>& v, Fn fn, Style style) {
    if (out_) {
      if (v) Record(key, *v, fn, style);
      return;
    }
    const YAML::Node n = Take(key);
    if (!Ok() || !n) return;
    v.emplace();
    GetRecord(Quoted(key), n, *v, fn);
  }
  // A sequence of records, written when not empty.
  template <typename T, typename Fn>
  void List(const char* key, std::vector<T>& v, Fn fn, Style style) {
    if (out_) {
      if (!v.empty()) PutList(key, v, fn, style);
      return;
    }
    const YAML::Node n = Take(key);
    if (Ok() && n) GetList(key, n, v, fn);
  }
  // A sequence of records whose presence matters even when it is empty.
  template <typename T, typename Fn>
  void List(const char* key, std::optional<std::vector<T>>& v, Fn fn, Style style) {
    if (out_) {
      if (v) PutList(key, *v, fn, style);
      return;
    }
    const YAML::Node n = Take(key);
    if (!Ok() || !n) return;
    v.emplace();
    GetList(key, n, *v, fn);
  }

  // Reading: reports the first key that no mapping asked for.
  void Finish();

 private:
  static std::string Quoted(const char* key) { return std::string("'") + key + "'"; }
  YAML::Node Take(const char* key) {
    if (!Ok()) return YAML::Node();
    seen_.insert(key);
    const YAML::Node& map = node_;  // the const lookup never adds the key
    return map[key];
  }
  template <typename T, typename C>
  void Put(const char* key, const T& v, const C& codec) {
    *out_ << YAML::Key << key << YAML::Value;
    codec.Emit(*out_, v);
    if constexpr (requires { codec.Note(v); }) {
      if (!flow_) {
        std::string note = codec.Note(v);
        if (!note.empty()) *out_ << YAML::Comment(note);
      }
    }
  }
  template <typename T, typename C>
  void Get(const char* key, const YAML::Node& n, T& v, const C& codec) {
    std::string err;
    if (!codec.Parse(n, v, err)) diag_->Error(n.Mark(), std::string("'") + key + "': " + err);
  }
  template <typename T, typename Fn>
  void PutRecord(T& v, Fn& fn, Style style) {
    const bool flow = flow_ || style == Style::Flow;
    if (flow) *out_ << YAML::Flow;
    *out_ << YAML::BeginMap;
    Io child(*out_, flow);
    fn(child, v);
    *out_ << YAML::EndMap;
  }
  // `what` names the value in a message: "'header'", "an entry of 'sections'".
  template <typename T, typename Fn>
  void GetRecord(const std::string& what, const YAML::Node& n, T& v, Fn& fn) {
    if (!n.IsMap()) {
      diag_->Error(n.Mark(), what + ": expected a mapping");
      return;
    }
    Io child(n, *diag_);
    fn(child, v);
    child.Finish();
  }
  template <typename T, typename Fn>
  void PutList(const char* key, std::vector<T>& v, Fn& fn, Style style) {
    *out_ << YAML::Key << key << YAML::Value;
    if (flow_ || v.empty()) *out_ << YAML::Flow;
    *out_ << YAML::BeginSeq;
    for (T& item : v) PutRecord(item, fn, style);
    *out_ << YAML::EndSeq;
  }
  template <typename T, typename Fn>
  void GetList(const char* key, const YAML::Node& n, std::vector<T>& v, Fn& fn) {
    if (!n.IsSequence()) {
      diag_->Error(n.Mark(), std::string("'") + key + "': expected a sequence");
      return;
    }
    for (const YAML::Node& item : n) {
      if (!Ok()) return;
      v.emplace_back();
      GetRecord("an entry of " + Quoted(key), item, v.back(), fn);
    }
  }

  YAML::Emitter* out_ = nullptr;
  bool flow_ = false;
  YAML::Node node_;
  Diagnostics* diag_ = nullptr;
  std::set<std::string> seen_;
};

}  // namespace qrx::coffyaml
