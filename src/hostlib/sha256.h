// SHA-256 (FIPS 180-4), used to keep the database's access word as a salted hash rather
// than in the clear.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hostlib {

std::array<std::uint8_t, 32> Sha256(std::string_view data);
// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view data);

}  // namespace hostlib
