// Profile (INI) files, read the way GetPrivateProfileString reads them: "[section]" lines,
// "key=value" lines, section and key names compared without regard to case, blanks around
// names and values trimmed, one pair of matching quotes around a value removed, lines
// starting with ';' ignored. The first section of a name and its first key of a name count.
//
// Errors: a missing or unreadable file, section or key gives the default (itself trimmed of
// blanks); a key present with an empty value gives the empty text, not the default. A file
// larger than kProfileMaxBytes is not read (its defaults are used), and standard error says so.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kProfileMaxBytes = 1024 * 1024;

// Looks up section/key in the profile text (the file's bytes).
std::string ProfileLookup(std::string_view content, std::string_view section, std::string_view key,
                          std::string_view default_value);

// Reads section/key from the file at path (default when the file cannot be read).
// The text of the profile file within kProfileMaxBytes; nullopt when it is missing, cannot be
// read or is larger (then standard error says so).
std::optional<std::string> ReadProfileText(const std::string& path);
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value);

// The Windows form: copies at most size - 1 bytes and a NUL into out and returns the
// number of bytes copied (without the NUL). A size of 0 copies nothing and returns 0.
std::size_t GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                                    char* out, std::size_t size, const char* path);

}  // namespace platform
