// The profile (INI) reader on any file text and any section, key and default: the value found
// is a piece of the file or the trimmed default, never longer than either, and the Windows
// form copies exactly what fits its buffer (the buffer is as small as the size it is given).
// The same text read as the program's configuration gives an edition of 0 to 9999 and a
// database path inside the program folder or absolute.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "hostlib/config.h"
#include "platform/profile.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Names and default as C strings (the Windows form takes them so): cut at a NUL.
    const std::string section = input.ConsumeRandomLengthString(40).c_str();
    const std::string key = input.ConsumeRandomLengthString(40).c_str();
    const std::string default_value = input.ConsumeRandomLengthString(40).c_str();
    const std::size_t buffer_size = input.ConsumeIntegralInRange<std::size_t>(0, 300);
    const std::string content = input.ConsumeRemainingBytesAsString();

    const std::string value = platform::ProfileLookup(content, section, key, default_value);
    const bool from_file = !value.empty() && content.find(value) != std::string::npos;
    const bool is_default = default_value.find(value) != std::string::npos;
    FUZZ_CHECK(from_file || is_default || value.empty(),
               "the value is a piece of the file or the default");
    if (!value.empty() && !from_file) {
        FUZZ_CHECK(!IsBlank(value.front()) && !IsBlank(value.back()), "the default is trimmed");
    }

    const auto path = fuzz::ScratchFolder() / hostlib::kConfigFileName;
    fuzz::WriteBytes(path, content);
    const auto out = std::make_unique<char[]>(buffer_size + 1);
    out[buffer_size] = '\x5A';  // the byte past the buffer, never to be written
    const std::size_t n = platform::GetPrivateProfileString(
        section.c_str(), key.c_str(), default_value.c_str(), out.get(), buffer_size, path.c_str());
    FUZZ_CHECK(out[buffer_size] == '\x5A', "nothing is written past the buffer");

    const hostlib::ProgramConfig config = hostlib::LoadProgramConfig(fuzz::ScratchFolder());
    FUZZ_CHECK(config.edition >= 0 && config.edition <= 9999, "an edition of 0 to 9999");
    FUZZ_CHECK(!config.database_path.empty() && config.database_path.front() == '/',
               "an absolute database path");

    if (buffer_size == 0) {
        FUZZ_CHECK(n == 0, "a buffer of size 0 gets nothing");
        return 0;
    }
    FUZZ_CHECK(n == std::min(value.size(), buffer_size - 1), "copies what fits");
    FUZZ_CHECK(std::memcmp(out.get(), value.data(), n) == 0 && out[n] == '\0',
               "the copy is the value's start and a NUL");
    return 0;
}
