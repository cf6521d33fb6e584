// CConv::KanjiCopy on any bytes and count: the source is exactly as long as the input (with
// or without a NUL after it) and the destination exactly n + 1 bytes, so a read or write
// beyond either is a sanitizer report. The copy is the source's start up to its NUL and n
// bytes, less a last character that would be split.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hostlib/conv.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto n = input.ConsumeIntegral<short>();
    const bool terminated = input.ConsumeBool();
    const std::vector<unsigned char> text = input.ConsumeRemainingBytes<unsigned char>();
    // Without a NUL the source must hold n bytes: the call reads no more than n.
    if (!terminated && (n < 0 || static_cast<std::size_t>(n) > text.size())) {
        return 0;
    }
    const auto src = std::make_unique<unsigned char[]>(text.size() + (terminated ? 1 : 0));
    if (!text.empty()) {
        std::memcpy(src.get(), text.data(), text.size());
    }
    if (terminated) {
        src[text.size()] = '\0';
    }
    const std::size_t room = n > 0 ? static_cast<std::size_t>(n) : 0;
    const auto dst = std::make_unique<unsigned char[]>(room + 1);

    const CConv conv;
    const short copied = conv.KanjiCopy(dst.get(), src.get(), n);
    FUZZ_CHECK(copied >= 0 && static_cast<std::size_t>(copied) <= room, "copies at most n bytes");
    FUZZ_CHECK(dst[copied] == '\0', "the copy ends in a NUL");
    const std::string_view source(reinterpret_cast<const char*>(src.get()),
                                  strnlen(reinterpret_cast<const char*>(src.get()),
                                          std::min(room, text.size() + (terminated ? 1 : 0))));
    const std::string_view copy(reinterpret_cast<const char*>(dst.get()),
                                static_cast<std::size_t>(copied));
    FUZZ_CHECK(source.starts_with(copy), "the copy is the source's start");
    FUZZ_CHECK(copy.size() + 1 >= source.size(), "at most the one last byte is left out");
    if (copy.size() < source.size()) {
        FUZZ_CHECK(
            platform::IsSjisLeadByte(static_cast<unsigned char>(source.back())) &&
                platform::SjisByteType(source, source.size() - 1) == platform::SjisByte::Illegal,
            "only a lead byte without its second byte is left out");
    } else if (!copy.empty()) {
        FUZZ_CHECK(!(platform::IsSjisLeadByte(static_cast<unsigned char>(copy.back())) &&
                     platform::SjisByteType(copy, copy.size() - 1) == platform::SjisByte::Illegal),
                   "the copy does not end in half a character");
    }
    return 0;
}
