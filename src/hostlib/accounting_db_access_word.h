// The access word of an accounting database, kept in its settings table as a salted hash
// (access_word_salt, access_word_hash): the word itself is never stored.
#pragma once

#include <string>
#include <string_view>

namespace hostlib {

// The statements that store the word's hash with a new random salt.
std::string StoreAccessWordSql(std::string_view word);

// True when the word gives the stored hash with the stored salt (compared in a time that does
// not depend on where they differ); false when either is missing.
bool AccessWordMatches(std::string_view word, std::string_view salt, std::string_view hash);

}  // namespace hostlib
