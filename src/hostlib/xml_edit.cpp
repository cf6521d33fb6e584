#include "hostlib/xml_edit.h"

#include <bitset>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/text.h"

namespace {

constexpr std::size_t kMaxFileNameBytes = 255;  // what one name of a Linux folder may hold

bool IsLeadByte(unsigned char c) {
    return platform::IsSjisLeadByte(c);
}
bool IsTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The two-byte codes that code page 932 defines, asked of the conversion table once.
const std::bitset<0x10000>& DefinedDoubleByteCodes() {
    static const auto table = [] {
        auto codes = std::make_unique<std::bitset<0x10000>>();
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!IsLeadByte(static_cast<unsigned char>(lead))) {
                continue;
            }
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!IsTrailByte(static_cast<unsigned char>(trail))) {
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

// Appends the CP932 text as XML character data (or an attribute value in double quotes),
// escaped and with every byte that could break the document replaced (see the header).
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '\t':
                out += "&#9;";
                continue;
            case '\n':
                out += "&#10;";
                continue;
            case '\r':
                out += "&#13;";
                continue;
            case '"':
                out += attribute ? "&quot;" : "\"";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c < 0x80 || (c >= 0xA1 && c <= 0xDF)) {
            out += static_cast<char>(c);
        } else if (IsLeadByte(c) && i + 1 < text.size() &&
                   IsTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            const unsigned code = c << 8 | static_cast<unsigned char>(text[i + 1]);
            if (DefinedDoubleByteCodes().test(code)) {
                out.append(text.substr(i, 2));
            } else {
                out += '?';
            }
            ++i;
        } else {
            out += '?';  // a lead byte without its second byte, or 0x80, 0xA0, 0xFD-0xFF
        }
    }
}

// An XML name as the program's tags and attributes are: an ASCII letter or '_', then letters,
// digits, '_', '-' or '.'.
bool IsName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && !(p != name && other)) {
            return false;
        }
    }
    return true;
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
        return -1;
    }
    file_ = file;
    open_.clear();
    root_started_ = false;
    root_closed_ = false;
    failed_ = false;
    error_.clear();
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
    line_.assign(text);
    return Emit();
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
    if (level < 0 || static_cast<std::size_t>(level) != open_.size()) {
        Fail(std::string(what) + " at level " + std::to_string(level) + " where the depth is " +
             std::to_string(open_.size()));
        return false;
    }
    return true;
}

void CXMLEdit::AppendIndent(int level) {
    line_.append(static_cast<std::size_t>(level) * 2, ' ');
}

bool CXMLEdit::AppendStartTag(const char* tag, const char* attr1, const char* value1,
                              const char* attr2, const char* value2) {
    if (!IsName(tag)) {
        Fail("invalid tag name");
        return false;
    }
    line_ += '<';
    line_ += tag;
    const char* names[2] = {attr1, attr2};
    const char* values[2] = {value1, value2};
    for (int k = 0; k < 2; ++k) {
        if (!HasName(names[k])) {
            continue;
        }
        if (!IsName(names[k]) || (k == 1 && HasName(attr1) && std::strcmp(attr1, attr2) == 0)) {
            Fail("invalid or repeated attribute name");
            return false;
        }
        line_ += ' ';
        line_ += names[k];
        line_ += "=\"";
        AppendEscaped(line_, values[k] != nullptr ? values[k] : "", true);
        line_ += '"';
    }
    line_ += '>';
    return true;
}

int CXMLEdit::TopMakeRoot(char*, const char* tag, int level, const char* attr1, const char* value1,
                          const char* attr2, const char* value2) {
    if (!CheckLevel(level, "opening tag")) {
        return 0;
    }
    line_.clear();
    AppendIndent(level);
    if (!AppendStartTag(tag, attr1, value1, attr2, value2)) {
        return 0;
    }
    line_ += "\r\n";
    open_.emplace_back(tag);
    root_started_ = true;
    return Emit();
}

int CXMLEdit::LineMakeTag(char*, const char* tag, std::string_view text, int level,
                          const char* attr1, const char* value1, const char* attr2,
                          const char* value2) {
    if (!CheckLevel(level, "leaf")) {
        return 0;
    }
    line_.clear();
    AppendIndent(level);
    if (!AppendStartTag(tag, attr1, value1, attr2, value2)) {
        return 0;
    }
    AppendEscaped(line_, text, false);
    line_ += "</";
    line_ += tag;
    line_ += ">\r\n";
    root_started_ = true;
    root_closed_ = open_.empty();
    return Emit();
}

int CXMLEdit::EndMakeRoot(char*, const char* tag, int level) {
    if (!CheckLevel(level + 1, "closing tag (one level deeper)")) {
        return 0;
    }
    if (open_.empty() || tag == nullptr || open_.back() != tag) {
        return Fail("closing tag does not match the open element");
    }
    line_.clear();
    AppendIndent(level);
    line_ += "</";
    line_ += tag;
    line_ += ">\r\n";
    open_.pop_back();
    root_closed_ = open_.empty();
    return Emit();
}

int CXMLEdit::Emit() {
    if (!file_->Write(line_)) {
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
    const bool complete = !failed_ && root_closed_ && open_.empty();
    open_.clear();
    if (!complete) {
        if (!failed_) {
            error_ = "the document is not complete";
        }
        file->Abandon();
        return 0;
    }
    const platform::FileResult committed = file->Commit();
    if (!committed) {
        error_ = committed.description;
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
    std::memcpy(out, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}
