#include "kavjet/dataset_json_parser.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace kavjet {
namespace {

using hostlib::AssetField;

// RapidJSON's reader events handed to the builder as the SAX events it takes, with the numbers
// read from their text as a JSON document reads them: an integer as a signed 64-bit one, else
// as an unsigned one, else (like every number with a fraction or an exponent) as a double.
class ReaderEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ReaderEvents> {
public:
    explicit ReaderEvents(DocumentBuilder& builder) : builder_(builder) {}

    bool Null() { return builder_.null(); }
    bool Bool(bool value) { return builder_.boolean(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* end = text + length;
        if (std::string_view(text, length).find_first_of(".eE") == std::string_view::npos) {
            if (text[0] != '-') {
                std::uint64_t unsigned_value = 0;
                if (const auto [at, error] = std::from_chars(text, end, unsigned_value);
                    error == std::errc() && at == end) {
                    return Checked(Plain{unsigned_value}) ||
                           builder_.number_unsigned(unsigned_value);
                }
            } else {
                std::int64_t signed_value = 0;
                if (const auto [at, error] = std::from_chars(text, end, signed_value);
                    error == std::errc() && at == end) {
                    return Checked(Plain{signed_value}) || builder_.number_integer(signed_value);
                }
            }
        }
        std::string number(text, length);
        const double value = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(value)) {
            overflow_ = std::move(number);
            return false;
        }
        return Checked(Plain{value}) || builder_.number_float(value, number);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (Checked(Plain{std::string_view(text, length)})) {
            return true;
        }
        std::string value(text, length);
        return builder_.string(value);
    }
    bool StartObject() { return builder_.start_object(static_cast<std::size_t>(-1)); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        return builder_.key_view(std::string_view(text, length));
    }
    bool EndObject(rapidjson::SizeType) { return builder_.end_object(); }
    bool StartArray() { return builder_.start_array(static_cast<std::size_t>(-1)); }
    bool EndArray(rapidjson::SizeType) { return builder_.end_array(); }

    // The text of a number beyond the range of a double, when one stopped the reading.
    const std::optional<std::string>& overflow() const { return overflow_; }

private:
    // Kept checked when it is an asset field's value that the field holds.
    bool Checked(const Plain& value) {
        return builder_.TakeChecked(
            [&value](const AssetField& field) { return CheckedFieldValue(value, field); });
    }

    DocumentBuilder& builder_;
    std::optional<std::string> overflow_;
};

// Why the reader stopped, as the message says it after "invalid JSON at byte N: ".
std::string ReaderErrorText(rapidjson::ParseErrorCode code) {
    switch (code) {
        case rapidjson::kParseErrorDocumentEmpty:
            return "the text holds no JSON value";
        case rapidjson::kParseErrorDocumentRootNotSingular:
            return "more text follows the end of the JSON value";
        case rapidjson::kParseErrorValueInvalid:
            return "no JSON value starts here";
        case rapidjson::kParseErrorObjectMissName:
            return "a key (a string) is missing in an object";
        case rapidjson::kParseErrorObjectMissColon:
            return "a ':' is missing after a key";
        case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
            return "a ',' or '}' is missing after a member of an object";
        case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
            return "a ',' or ']' is missing after an element of an array";
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
            return "a \\u escape without four hexadecimal digits";
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
            return "a \\u escape of half a character (a surrogate without its pair)";
        case rapidjson::kParseErrorStringEscapeInvalid:
            return "an escape that JSON does not have";
        case rapidjson::kParseErrorStringMissQuotationMark:
            return "a string without its closing quotation mark";
        case rapidjson::kParseErrorStringInvalidEncoding:
            return "a string that is not valid UTF-8 or holds an unescaped control character";
        case rapidjson::kParseErrorNumberMissFraction:
            return "a number without digits after its '.'";
        case rapidjson::kParseErrorNumberMissExponent:
            return "a number without digits in its exponent";
        default:
            return "not JSON text";
    }
}

// The reader's own memory (the text of a string or number being read) from the heap; an
// allocation that fails throws std::bad_alloc, as the program's others do.
class ReaderAllocator {
public:
    [[maybe_unused]] static constexpr bool kNeedFree = true;  // RapidJSON's allocator concept
    void* Malloc(std::size_t size) {
        if (size == 0) {
            return nullptr;
        }
        void* memory = std::malloc(size);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return memory;
    }
    void* Realloc(void* original, std::size_t, std::size_t size) {
        if (size == 0) {
            std::free(original);
            return nullptr;
        }
        void* memory = std::realloc(original, size);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return memory;
    }
    static void Free(void* memory) { std::free(memory); }
};

// A file read a block at a time as the reader's input stream (RapidJSON's stream concept):
// a byte costs a comparison, the block's end a read. After the end Peek and Take give NUL.
class FileBlocks {
public:
    using Ch = char;
    explicit FileBlocks(std::FILE* file) : file_(file), block_(1 << 16) {
        next_ = end_ = block_.data();
        Fill();
    }

    [[gnu::always_inline]] Ch Peek() const { return *next_; }
    [[gnu::always_inline]] Ch Take() {
        const Ch c = *next_;
        if (++next_ == end_) {
            Fill();
        }
        return c;
    }
    std::size_t Tell() const { return before_ + static_cast<std::size_t>(next_ - block_.data()); }
    // Not used by a reader that does not read in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    void Fill() {
        next_ = block_.data();
        if (at_end_) {
            return;  // the NUL stays, and is not counted
        }
        before_ += static_cast<std::size_t>(end_ - block_.data());
        const std::size_t got = std::fread(block_.data(), 1, block_.size(), file_);
        if (got == 0) {
            // The end (or a read error, which ferror tells): a NUL that is never passed.
            at_end_ = true;
            block_[0] = '\0';
            end_ = block_.data() + 1;
            return;
        }
        end_ = block_.data() + got;
    }

    std::FILE* file_;
    std::vector<char> block_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t before_ = 0;  // bytes of the blocks before this one
    bool at_end_ = false;
};

// The text of the number that begins at byte offset of the JSON text (reread there), for a
// message; empty when it cannot be had.
using NumberAt = std::function<std::string(std::size_t offset)>;

// The number at the start of bytes, at most its first kMaxShownNumber bytes.
std::string NumberText(std::string_view bytes) {
    constexpr std::size_t kMaxShownNumber = 4096;
    std::size_t n = 0;
    while (n < bytes.size() && n < kMaxShownNumber &&
           std::string_view("0123456789.eE+-").find(bytes[n]) != std::string_view::npos) {
        ++n;
    }
    return std::string(bytes.substr(0, n));
}

// Reads the stream's JSON text into the builder; false when the text is not JSON or the
// builder stopped the reading (its error set in the first case). size: the bytes of the text,
// so that a NUL byte, which ends the reader's input, cannot end the text early.
template <typename Stream>
bool ReadJson(Stream& stream, std::size_t size, const NumberAt& number_at,
              DocumentBuilder* builder) {
    // The recursive reader: the builder refuses nesting beyond DocumentBuilder::kMaxNesting,
    // so the recursion is never deeper than that.
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    ReaderAllocator allocator;
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ReaderAllocator> reader(
        &allocator);
    ReaderEvents events(*builder);
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, events);
    std::optional<std::string> overflow = events.overflow();
    if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
        overflow = number_at(result.Offset());
    }
    if (overflow) {
        builder->Failed(
            result.Offset() + 1, kNumberOverflow,
            overflow->empty() ? "number overflow" : "number overflow parsing '" + *overflow + "'");
        return false;
    }
    if (result.Code() == rapidjson::kParseErrorTermination) {
        return false;  // the builder stopped it
    }
    if (result.IsError()) {
        // A NUL byte ends the reader's input: inside a string it is a control character.
        const bool nul = result.Code() == rapidjson::kParseErrorStringMissQuotationMark &&
                         result.Offset() < size;
        builder->Failed(result.Offset() + 1, 101,
                        nul ? "a string holds a NUL byte, which JSON writes \\u0000"
                            : ReaderErrorText(result.Code()));
        return false;
    }
    if (stream.Tell() < size) {
        builder->Failed(stream.Tell() + 1, 101,
                        ReaderErrorText(rapidjson::kParseErrorDocumentRootNotSingular));
        return false;
    }
    return true;
}

}  // namespace

bool ReadJsonText(std::string_view text, DocumentBuilder* builder) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    const auto number_at = [text](std::size_t offset) {
        return offset < text.size() ? NumberText(text.substr(offset)) : std::string();
    };
    return ReadJson(stream, text.size(), number_at, builder);
}

bool ReadJsonFile(std::FILE* file, std::size_t size, DocumentBuilder* builder) {
    FileBlocks stream(file);
    const auto number_at = [file](std::size_t offset) {
        char bytes[4096];
        if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
            return std::string();
        }
        const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
        return NumberText(std::string_view(bytes, got));
    };
    return ReadJson(stream, size, number_at, builder);
}

}  // namespace kavjet
