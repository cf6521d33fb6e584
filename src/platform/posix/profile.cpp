/*
 * Looks up one profile value by reading the file's text and passing it to ProfileLookup; the
 * buffer-filling call wraps the string one.
 */
#include "platform/profile.h"

#include "platform/files.h"
#include "platform/profile_os.h"

namespace platform {

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value) {
    const std::optional<std::string> content = ReadProfileText(path);
    if (!content) {
        // An unreadable file is searched as empty text, so the default takes the same route as for
        // a missing key.
        return ProfileLookup({}, section, key, default_value);
    }
    return ProfileLookup(*content, section, key, default_value);
}

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                                    char* out, std::size_t size, const char* path) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    // Null pointers become empty strings here, since a string_view must not be built from null.
    const std::string value = ReadProfileString(path ? path : "", section ? section : "",
                                                key ? key : "", default_value ? default_value : "");
    return profile_os::CopyValue(value, out, size);
}

}  // namespace platform
