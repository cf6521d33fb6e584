// The program's string table: the texts the interchange file takes from the program's own
// resources (the product prefix, the interface version, the linked program's version).
#pragma once

#include <string_view>

namespace xmlout {

inline constexpr int kIdsGyoumuPrefix = 100;      // "VD19"
inline constexpr int kIdsInterfaceVersion = 101;  // "1"
inline constexpr int kIdsConnectedVersion = 103;  // "12.00.00"

// The string of resource id (ASCII); the empty text for an id the table does not hold.
std::string_view LoadString(int id);

}  // namespace xmlout
