// The product's name and version, spelled once. The banner, the map's header
// and the reports all print them from here.
#pragma once

namespace qrx {

inline constexpr const char* kProductName = "Orvanel Linker";
inline constexpr const char* kProductVersion = "2.0";

}  // namespace qrx
