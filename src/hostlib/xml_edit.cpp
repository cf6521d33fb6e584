#include "hostlib/xml_edit.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text.h"

namespace {

constexpr std::size_t kMaxFileNameBytes = 255;  // what one name of a Linux folder may hold

// The two-byte codes that code page 932 defines, asked of the conversion table once.
const std::bitset<0x10000>& DefinedDoubleByteCodes() {
    static const auto table = [] {
        auto codes = std::make_unique<std::bitset<0x10000>>();
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!platform::IsSjisLeadByte(static_cast<unsigned char>(lead))) {
                continue;
            }
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!platform::IsSjisTrailByte(static_cast<unsigned char>(trail))) {
                    continue;
                }
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (platform::Cp932ToUtf8(std::string_view(pair, 2))) {
                    codes->set(lead << 8 | trail);
                }
            }
        }
        return codes;
    }();
    return *table;
}

// Byte classes of the escaping and of names, one table for all of them.
enum ByteClass : unsigned char {
    kPlainText = 1,  // copied unchanged into character data
    kPlainAttr = 2,  // copied unchanged into an attribute value
    kNameStart = 4,  // may begin a name: an ASCII letter or '_'
    kNameOther = 8,  // may continue a name: a name start, a digit, '-' or '.'
    kLead = 16,      // may begin a double-byte character
    kTrail = 32,     // may end a double-byte character
};

constexpr std::array<unsigned char, 256> MakeByteClasses() {
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 0; c < 256; ++c) {
        unsigned char k = 0;
        const bool printable_ascii = c >= 0x20 && c < 0x7F;
        const bool single_kana = c >= 0xA1 && c <= 0xDF;
        if ((printable_ascii || single_kana) && c != '&' && c != '<' && c != '>') {
            k |= kPlainText;
            if (c != '"') {
                k |= kPlainAttr;
            }
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (letter) {
            k |= kNameStart | kNameOther;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '.') {
            k |= kNameOther;
        }
        if (platform::IsSjisLeadByte(static_cast<unsigned char>(c))) {
            k |= kLead;
        }
        if (platform::IsSjisTrailByte(static_cast<unsigned char>(c))) {
            k |= kTrail;
        }
        classes[c] = k;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

unsigned char ClassOf(char c) {
    return kByteClasses[static_cast<unsigned char>(c)];
}

// True when text[i] and text[i + 1] are a two-byte code that code page 932 defines.
bool DefinedPairAt(std::string_view text, std::size_t i) {
    if ((ClassOf(text[i]) & kLead) == 0 || i + 1 >= text.size() ||
        (ClassOf(text[i + 1]) & kTrail) == 0) {
        return false;
    }
    const unsigned code =
        static_cast<unsigned char>(text[i]) << 8 | static_cast<unsigned char>(text[i + 1]);
    return DefinedDoubleByteCodes()[code];
}

// Rendering into memory known to be large enough (see ElementBound): each function writes at
// out and answers the end of what it wrote.

char* PutBytes(char* out, const char* bytes, std::size_t n) {
    std::memcpy(out, bytes, n);
    return out + n;
}

template <std::size_t N>
char* PutBytes(char* out, const char (&literal)[N]) {
    return PutBytes(out, literal, N - 1);
}

char* PutIndent(char* out, int level) {
    // The document's levels are few: each is a fixed store, not a library call.
    switch (level) {
        case 0:
            return out;
        case 1:
            return PutBytes(out, "  ");
        case 2:
            return PutBytes(out, "    ");
        case 3:
            return PutBytes(out, "      ");
        case 4:
            return PutBytes(out, "        ");
        default:
            break;
    }
    const auto width = static_cast<std::size_t>(level) * 2;
    std::memset(out, ' ', width);
    return out + width;
}

// The most bytes one input byte can become when escaped ("&quot;").
constexpr std::size_t kMaxEscapedBytes = 6;

// The CP932 text as XML character data (or an attribute value in double quotes), escaped and
// with every byte that could break the document replaced (see the header). Runs of bytes that
// pass unchanged (printable bytes and defined double-byte characters) are copied whole.
// Writes at most kMaxEscapedBytes bytes per input byte. A record field (field) ends at its
// first NUL, if it has one.
char* PutEscaped(char* out, std::string_view text, bool attribute, bool field = false) {
    const unsigned char plain = attribute ? kPlainAttr : kPlainText;
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Bytes that pass unchanged are copied as they are looked at: the texts are short, and
        // a library copy per run would cost more than the run.
        const char c = text[i];
        if ((ClassOf(c) & plain) != 0) {
            *out++ = c;
            ++i;
            continue;
        }
        if (DefinedPairAt(text, i)) {
            *out++ = c;
            *out++ = text[i + 1];
            i += 2;
            continue;
        }
        if (field && c == '\0') {
            break;
        }
        switch (c) {
            case '&':
                out = PutBytes(out, "&amp;");
                break;
            case '<':
                out = PutBytes(out, "&lt;");
                break;
            case '>':
                out = PutBytes(out, "&gt;");
                break;
            case '\t':
                out = PutBytes(out, "&#9;");
                break;
            case '\n':
                out = PutBytes(out, "&#10;");
                break;
            case '\r':
                out = PutBytes(out, "&#13;");
                break;
            case '"':
                out = PutBytes(out, "&quot;");  // only an attribute value gets here
                break;
            default:
                // A two-byte code CP932 does not define gives one '?' for both bytes; a
                // control byte, a lead byte without its second byte, 0x80, 0xA0 and
                // 0xFD-0xFF give '?' each.
                if ((ClassOf(text[i]) & kLead) != 0 && i + 1 < size &&
                    (ClassOf(text[i + 1]) & kTrail) != 0) {
                    ++i;
                }
                *out++ = '?';
                break;
        }
        ++i;
    }
    return out;
}

// The length of name when it is an XML name as the program's tags and attributes are (an
// ASCII letter or '_', then letters, digits, '_', '-' or '.'); 0 when it is not one.
std::size_t NameLength(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    if ((kByteClasses[p[0]] & kNameStart) == 0) {
        return 0;
    }
    std::size_t n = 1;
    while ((kByteClasses[p[n]] & kNameOther) != 0) {
        ++n;
    }
    return p[n] == '\0' ? n : 0;
}

bool HasName(const char* name) {
    return name != nullptr && name[0] != '\0';
}

// A part of a file name: forbidden characters become '_', blanks around it are dropped.
std::string FileNamePart(std::string utf8) {
    for (char& c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) {
            c = '_';
        }
    }
    // The lossy conversion's U+FFFD stands for bytes that were no character.
    for (std::size_t pos; (pos = utf8.find("\xEF\xBF\xBD")) != std::string::npos;) {
        utf8.replace(pos, 3, "_");
    }
    const std::string_view blank = " ";
    const std::string_view ideographic_space = "\xE3\x80\x80";
    bool trimmed = true;
    while (trimmed && !utf8.empty()) {
        trimmed = false;
        for (std::string_view space : {blank, ideographic_space}) {
            if (utf8.starts_with(space)) {
                utf8.erase(0, space.size());
                trimmed = true;
            }
            if (utf8.ends_with(space)) {
                utf8.erase(utf8.size() - space.size());
                trimmed = true;
            }
        }
    }
    return utf8;
}

// The first n bytes of utf8 or fewer, not ending inside a character.
std::string Utf8Prefix(const std::string& utf8, std::size_t n) {
    if (utf8.size() <= n) {
        return utf8;
    }
    while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) {
        --n;
    }
    return utf8.substr(0, n);
}

}  // namespace

std::string OutputFileReason(const platform::FileResult& result) {
    using platform::FileError;
    switch (result.error) {
        case FileError::FolderNotWritable:
            return "ﾌｫﾙﾀﾞｰに書き込む権限がありません。";
        case FileError::ReadOnlyFile:
            return "ﾌｧｲﾙが読み取り専用です。";
        case FileError::NotAFile:
            return "ﾌｫﾙﾀﾞｰやﾃﾞﾊﾞｲｽなど、ﾌｧｲﾙではないものが指定されています。";
        case FileError::NameTooLong:
            return "ﾌｧｲﾙ名が長すぎます。";
        case FileError::DiskFull:
            return "ﾃﾞｨｽｸの空き容量が不足しています。";
        case FileError::NotFound:
            return "ﾌｫﾙﾀﾞｰが存在しません。";
        case FileError::ReadOnlyFileSystem:
            return "ﾃﾞｨｽｸが読み取り専用です。";
        case FileError::NoMemory:
            return "ﾒﾓﾘが不足しています。";
        case FileError::InvalidName:
            return "ﾌｧｲﾙ名に使えない文字が含まれています。";
        case FileError::InUse:
            return "ﾌｧｲﾙが他のﾌﾟﾛｸﾞﾗﾑで使用中です。";
        case FileError::NotReady:
            return "ﾄﾞﾗｲﾌﾞの準備ができていません。";
        case FileError::DeviceError:
            return "ﾃﾞｨｽｸの読み書きに失敗しました。";
        case FileError::None:
        case FileError::Other:
            break;
    }
    // The system's own words are for support (the diagnostic stream), not the user; its code
    // is kept in the message.
    if (result.system_code != 0) {
        return "ｼｽﾃﾑｴﾗｰが発生しました。(ｴﾗｰｺｰﾄﾞ " + std::to_string(result.system_code) + ")";
    }
    return "ｼｽﾃﾑｴﾗｰが発生しました。";
}

CXMLEdit::~CXMLEdit() {
    if (file_ != nullptr) {
        file_->Abandon();
    }
}

int CXMLEdit::Fail(std::string why) {
    failed_ = true;
    error_ = std::move(why);
    return 0;
}

short CXMLEdit::Init(platform::OutputFile* file, const char* path) {
    if (file_ != nullptr) {
        Fail("a document is already open");
        return -1;
    }
    if (file == nullptr || path == nullptr || path[0] == '\0') {
        error_ = "no file or no path";
        return -1;
    }
    const platform::FileResult opened = file->Open(path);
    if (!opened) {
        error_ = opened.description;
        file_result_ = opened;
        return -1;
    }
    file_ = file;
    depth_ = 0;
    root_started_ = false;
    root_closed_ = false;
    failed_ = false;
    error_.clear();
    file_result_ = platform::FileResult::Ok();
    return 0;
}

int CXMLEdit::FileWrite(const char* text) {
    if (file_ == nullptr || failed_) {
        return Fail(error_.empty() ? "no document is open" : error_);
    }
    if (root_started_) {
        return Fail("raw text after the root element was opened");
    }
    if (text == nullptr) {
        return Fail("no text");
    }
    const std::size_t length = std::strlen(text);
    if (line_.size() < length) {
        line_.resize(length);
    }
    std::memcpy(line_.data(), text, length);
    return Emit(length);
}

bool CXMLEdit::CheckLevel(int level, const char* what) {
    if (file_ == nullptr || failed_) {
        Fail(error_.empty() ? "no document is open" : error_);
        return false;
    }
    if (root_closed_) {
        Fail(std::string(what) + " after the root element was closed");
        return false;
    }
    if (level < 0 || static_cast<std::size_t>(level) != depth_) {
        Fail(std::string(what) + " at level " + std::to_string(level) + " where the depth is " +
             std::to_string(depth_));
        return false;
    }
    return true;
}

bool CXMLEdit::CheckStartTag(const char* tag, const char* attr1, const char* value1,
                             const char* attr2, const char* value2, StartTag* start) {
    start->tag = tag;
    start->tag_length = NameLength(tag);
    if (start->tag_length == 0) {
        Fail("invalid tag name");
        return false;
    }
    start->attributes = 0;
    const char* names[2] = {attr1, attr2};
    const char* values[2] = {value1, value2};
    for (int k = 0; k < 2; ++k) {
        if (!HasName(names[k])) {
            continue;
        }
        const std::size_t name_length = NameLength(names[k]);
        if (name_length == 0 || (k == 1 && HasName(attr1) && std::strcmp(attr1, attr2) == 0)) {
            Fail("invalid or repeated attribute name");
            return false;
        }
        Attribute& attribute = start->attribute[start->attributes++];
        attribute.name = std::string_view(names[k], name_length);
        attribute.value = values[k] != nullptr ? std::string_view(values[k]) : std::string_view();
    }
    return true;
}

std::size_t CXMLEdit::StartTagBound(const StartTag& start) {
    std::size_t bound = 2 + start.tag_length;  // < tag >
    for (int k = 0; k < start.attributes; ++k) {
        bound += 4 + start.attribute[k].name.size() +
                 kMaxEscapedBytes * start.attribute[k].value.size();  // ' name="value"'
    }
    return bound;
}

char* CXMLEdit::PutStartTag(char* out, const StartTag& start) {
    *out++ = '<';
    out = PutBytes(out, start.tag, start.tag_length);
    for (int k = 0; k < start.attributes; ++k) {
        const Attribute& attribute = start.attribute[k];
        *out++ = ' ';
        out = PutBytes(out, attribute.name.data(), attribute.name.size());
        out = PutBytes(out, "=\"");
        out = PutEscaped(out, attribute.value, true);
        *out++ = '"';
    }
    *out++ = '>';
    return out;
}

char* CXMLEdit::Room(std::size_t bound, bool* direct) {
    // Straight into the file's buffer when the element fits there whatever its length;
    // otherwise into line_, handed over whole by Emit as before.
    char* room = file_->Room(bound);
    *direct = room != nullptr;
    if (room != nullptr) {
        return room;
    }
    if (line_.size() < bound) {
        line_.resize(bound);
    }
    return line_.data();
}

int CXMLEdit::Finished(const char* begin, const char* end, bool direct) {
    const auto length = static_cast<std::size_t>(end - begin);
    if (direct) {
        file_->Take(length);
        return 1;
    }
    return Emit(length);
}

int CXMLEdit::TopMakeRoot(char*, const char* tag, int level, const char* attr1, const char* value1,
                          const char* attr2, const char* value2) {
    StartTag start;
    if (!CheckLevel(level, "opening tag") ||
        !CheckStartTag(tag, attr1, value1, attr2, value2, &start)) {
        return 0;
    }
    return WriteOpen(start, level);
}

int CXMLEdit::LineMakeTag(char*, const char* tag, std::string_view text, int level,
                          const char* attr1, const char* value1, const char* attr2,
                          const char* value2) {
    StartTag start;
    if (!CheckLevel(level, "leaf") || !CheckStartTag(tag, attr1, value1, attr2, value2, &start)) {
        return 0;
    }
    return WriteLeaf(start, text.data(), text.size(), false, level);
}

int CXMLEdit::EndMakeRoot(char*, const char* tag, int level) {
    if (!CheckLevel(level + 1, "closing tag (one level deeper)")) {
        return 0;
    }
    if (tag == nullptr) {
        return Fail("closing tag does not match the open element");
    }
    return WriteClose(tag, level);
}

int CXMLEdit::Open(XmlName tag, int level, XmlName attr, std::string_view value) {
    if (!CheckLevel(level, "opening tag")) {
        return 0;
    }
    StartTag start{tag.c_str(), tag.size(), {}, 0};
    if (attr) {
        start.attribute[0] = {attr.view(), value};
        start.attributes = 1;
    }
    return WriteOpen(start, level);
}

int CXMLEdit::Leaf(XmlName tag, std::string_view text, int level) {
    if (!CheckLevel(level, "leaf")) {
        return 0;
    }
    return WriteLeaf(StartTag{tag.c_str(), tag.size(), {}, 0}, text.data(), text.size(), false,
                     level);
}

int CXMLEdit::Field(XmlName tag, std::span<const char> field, int level) {
    if (!CheckLevel(level, "leaf")) {
        return 0;
    }
    return WriteLeaf(StartTag{tag.c_str(), tag.size(), {}, 0}, field.data(), field.size(), true,
                     level);
}

int CXMLEdit::Close(XmlName tag, int level) {
    if (!CheckLevel(level + 1, "closing tag (one level deeper)")) {
        return 0;
    }
    return WriteClose(tag.view(), level);
}

int CXMLEdit::WriteOpen(const StartTag& start, int level) {
    bool direct = false;
    char* const begin =
        Room(static_cast<std::size_t>(level) * 2 + StartTagBound(start) + 2, &direct);
    char* out = PutIndent(begin, level);
    out = PutStartTag(out, start);
    out = PutBytes(out, "\r\n");
    if (depth_ == open_.size()) {
        open_.emplace_back();
    }
    open_[depth_++].assign(start.tag, start.tag_length);
    root_started_ = true;
    return Finished(begin, out, direct);
}

int CXMLEdit::WriteLeaf(const StartTag& start, const char* text, std::size_t size, bool field,
                        int level) {
    const std::size_t bound = static_cast<std::size_t>(level) * 2 + StartTagBound(start) +
                              kMaxEscapedBytes * size + start.tag_length + 5;
    bool direct = false;
    char* const begin = Room(bound, &direct);
    char* out = PutIndent(begin, level);
    out = PutStartTag(out, start);
    out = PutEscaped(out, std::string_view(text, size), false, field);
    out = PutBytes(out, "</");
    out = PutBytes(out, start.tag, start.tag_length);
    out = PutBytes(out, ">\r\n");
    root_started_ = true;
    root_closed_ = depth_ == 0;
    return Finished(begin, out, direct);
}

int CXMLEdit::WriteClose(std::string_view tag, int level) {
    if (depth_ == 0 || open_[depth_ - 1] != tag) {
        return Fail("closing tag does not match the open element");
    }
    const std::string& name = open_[depth_ - 1];
    bool direct = false;
    char* const begin = Room(static_cast<std::size_t>(level) * 2 + name.size() + 5, &direct);
    char* out = PutIndent(begin, level);
    out = PutBytes(out, "</");
    out = PutBytes(out, name.data(), name.size());
    out = PutBytes(out, ">\r\n");
    const int written = Finished(begin, out, direct);
    --depth_;
    root_closed_ = depth_ == 0;
    return written;
}

int CXMLEdit::Emit(std::size_t length) {
    if (!file_->Write(std::string_view(line_.data(), length))) {
        file_result_ = file_->write_error();
        return Fail("cannot write the document");
    }
    return 1;
}

void CXMLEdit::Cancel() {
    if (!failed_) {
        Fail("cancelled");
    }
}

int CXMLEdit::Finish() {
    if (file_ == nullptr) {
        return 0;
    }
    platform::OutputFile* file = file_;
    file_ = nullptr;
    const bool complete = !failed_ && root_closed_ && depth_ == 0;
    depth_ = 0;
    if (!complete) {
        if (!failed_) {
            error_ = "the document is not complete";
        }
        file->Abandon();
        return 0;
    }
    file_result_ = file->Commit();
    if (!file_result_) {
        error_ = file_result_.description;
        return 0;
    }
    return 1;
}

int CXMLEdit::MakeInitFName(const char* title, const char* company_name, short year, char* out) {
    if (out == nullptr) {
        return 0;
    }
    const std::string title_part = FileNamePart(title != nullptr ? title : "");
    const std::string company_part =
        FileNamePart(company_name != nullptr ? platform::Cp932ToUtf8Lossy(company_name) : "");
    char year_text[16];
    std::snprintf(year_text, sizeof year_text, "%d", year);
    const std::string tail = std::string("_") + year_text + ".xml";

    std::string name = title_part;
    if (!company_part.empty()) {
        name += name.empty() ? company_part : "_" + company_part;
    }
    name = Utf8Prefix(name, kMaxFileNameBytes - tail.size());
    name += name.empty() ? tail.substr(1) : tail;
    // Composed as text, handed out as a name of this system's paths (it came from CP932, so
    // it converts whole; it is never longer there than in UTF-8).
    const std::string native = platform::Utf8ToNative(name);
    std::memcpy(out, native.c_str(), native.size() + 1);
    return static_cast<int>(native.size());
}
