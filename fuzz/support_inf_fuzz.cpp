// The SUPPORT.INF lookup on any file: the file is written into a scratch folder that is the
// current directory, after a run of filler bytes of fuzzed length so that the 30000-byte limit
// of the read is reached too. Each marker's value must be the bytes after its first
// appearance in the first 30000 bytes, up to CR LF, Ctrl-Z or a NUL, cut to 255 bytes without
// splitting a double-byte character.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "platform/text.h"
#include "xmlout/kavhjn_g_xml.h"

namespace {

// The value of a marker as the file's bytes give it: from after the marker's first appearance
// in the bytes read to the first CR LF, Ctrl-Z or NUL, cut to 255 bytes between characters.
std::string Expected(std::string_view read, std::string_view marker) {
    const std::size_t at = read.find(marker);
    if (at == read.npos) {
        return {};
    }
    std::string_view value = read.substr(at + marker.size());
    value = value.substr(0, std::min({value.find("\r\n"), value.find('\x1A'), value.find('\0')}));
    return std::string(platform::SjisPrefix(value, 255));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool in_scratch = [] {
        std::filesystem::current_path(fuzz::ScratchFolder());
        return true;
    }();
    (void)in_scratch;
    FuzzedDataProvider input(data, size);
    const auto filler =
        input.ConsumeIntegralInRange<std::size_t>(0, 2 * CKavHjn_G_XML::kSupportTextSize);
    std::string content(filler % 8 == 0 ? filler : 0, 'x');  // most inputs without filler
    content += input.ConsumeRemainingBytesAsString();
    fuzz::WriteBytes("SUPPORT.INF", content);

    const std::string_view read =
        std::string_view(content).substr(0, CKavHjn_G_XML::kSupportTextSize);
    CKavHjn_G_XML xml(platform::kNoWindow);
    const std::string markers[] = {*platform::Utf8ToCp932("[=製品名=]"),
                                   *platform::Utf8ToCp932("[=製品ﾊﾞｰｼﾞｮﾝ=]")};
    for (int marker : {0, 1, 0}) {
        const std::string value = xml.GetSupportInfo(marker);
        FUZZ_CHECK(value == Expected(read, markers[marker]), "the marker's value");
        FUZZ_CHECK(value.size() <= 255, "at most 255 bytes");
    }
    return 0;
}
