// The host's XML output object: writes one Shift_JIS (code page 932) document element by
// element into an OutputFile, and makes the default name of an interchange file.
//
// Rendering: one element per line, each line ended by CR LF like the declaration, indented by
// two spaces per nesting level; a leaf is <TAG>text</TAG> on one line, an empty leaf
// <TAG></TAG>; attributes as name="value". The document replaces its target only when it is
// complete: Finish commits the file when the root element has been closed and no call has
// failed; otherwise (and when the object goes away unfinished) the temporary file is removed
// and an old file at the target stays as it was.
//
// Text and attribute values are CP932 bytes and always give well-formed XML: & < > become
// &amp; &lt; &gt; (and " becomes &quot; in attribute values); tab, LF and CR become &#9;
// &#10; &#13; so they survive a parser's line-end handling; every other control byte (0x00 to
// 0x1F, 0x7F) becomes '?'; so does each invalid Shift_JIS sequence: a lead byte without a valid
// second byte (a lone lead byte at a field's end, for instance) gives '?' and the next byte is
// read on its own, a two-byte code that CP932 does not define gives one '?', and the bytes 0x80,
// 0xA0 and 0xFD to 0xFF give '?'. "Shift_JIS" in the declaration is read as code page 932, as
// Windows and the tax product read it: its NEC and IBM extensions (①, 髙, ＇) are kept.
//
// Errors: Init answers 0 when the file is open, -1 otherwise; the element calls answer 1 when
// written and 0 on failure: no file open, an earlier failure, an invalid tag or attribute
// name, a level that is not the current nesting depth, a closing tag that does not match the
// open element, content after the root element was closed, or a write error. After a failure
// every later call fails and Finish discards the document. last_error() says why.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

// An element or attribute name fixed when the program is built: checked then to be a name as
// the program's tags are (an ASCII letter or '_', then letters, digits, '_', '-' or '.'; a
// string literal that is none does not compile), its length taken then, so that writing it
// checks nothing again. The default name is the empty one, which no element has.
class XmlName {
public:
    constexpr XmlName() = default;
    template <std::size_t N>
    consteval XmlName(const char (&name)[N]) : text_(name), length_(N - 1) {
        if (!IsName(name, N - 1)) {
            throw "not an XML name";  // stops the compilation
        }
    }
    constexpr const char* c_str() const { return text_; }
    constexpr std::size_t size() const { return length_; }
    constexpr std::string_view view() const { return {text_, length_}; }
    constexpr explicit operator bool() const { return length_ != 0; }

private:
    static constexpr bool IsName(const char* name, std::size_t n) {
        const auto letter = [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        };
        if (n == 0 || !letter(name[0]) || name[n] != '\0') {
            return false;
        }
        for (std::size_t i = 1; i < n; ++i) {
            const char c = name[i];
            if (!letter(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') {
                return false;
            }
        }
        return true;
    }
    const char* text_ = "";
    std::size_t length_ = 0;
};

// Why an output file could not be written, as one short Japanese sentence for the user
// (UTF-8): the kind of failure; for one without a kind of its own, a system error with the
// system's error number.
std::string OutputFileReason(const platform::FileResult& result);

// The title of the default interchange file name (UTF-8).
inline constexpr const char* kXmlFileTitle = "法人税(減価償却用)";

class CXMLEdit {
public:
    CXMLEdit() = default;
    // Discards an unfinished document (its temporary file is removed).
    virtual ~CXMLEdit();
    CXMLEdit(const CXMLEdit&) = delete;
    CXMLEdit& operator=(const CXMLEdit&) = delete;

    // Opens the document through file, to replace path when finished. 0 = open, -1 = failed
    // (null or empty arguments, a document already open, or the file could not be created).
    virtual short Init(platform::OutputFile* file, const char* path);

    // Writes text exactly as passed (the declaration). Allowed only before the root element is
    // opened, so that no raw text can break the document. 1 = written, 0 = failed.
    virtual int FileWrite(const char* text);

    // Opens element tag at nesting level `level` with up to two attributes (a pair is written
    // when its name is neither null nor empty; a null value is the empty text). work is the
    // caller's scratch buffer, accepted and not written: an element can be longer than any
    // scratch buffer. 1 = written, 0 = failed.
    virtual int TopMakeRoot(char* work, const char* tag, int level, const char* attr1,
                            const char* value1, const char* attr2, const char* value2);

    // Writes the leaf <tag>text</tag> at nesting level `level` (attributes as TopMakeRoot).
    // text is CP932 bytes, taken whole (a NUL in it is a control byte). 1 = written, 0 = failed.
    virtual int LineMakeTag(char* work, const char* tag, std::string_view text, int level,
                            const char* attr1, const char* value1, const char* attr2,
                            const char* value2);

    // Closes element tag, the innermost open one, at nesting level `level`. 1 = written,
    // 0 = failed.
    virtual int EndMakeRoot(char* work, const char* tag, int level);

    // The same three calls for names fixed when the program is built (XmlName), which are not
    // checked again; the text is escaped as ever. Open takes one attribute when attr is not
    // the empty name. Field writes a record field: its bytes up to its NUL, or all of them.
    virtual int Open(XmlName tag, int level, XmlName attr = {}, std::string_view value = {});
    virtual int Leaf(XmlName tag, std::string_view text, int level);
    virtual int Field(XmlName tag, std::span<const char> field, int level);
    virtual int Close(XmlName tag, int level);

    // Marks the document as failed: Finish will discard it.
    virtual void Cancel();

    // Ends the document and releases the file: 1 when the document was complete and has
    // replaced its target, 0 when it was discarded (incomplete, failed, or the commit itself
    // failed). No document is open afterwards.
    virtual int Finish();

    // Why the last failing call failed; empty when none has.
    const std::string& last_error() const { return error_; }
    // What the file itself answered for the last document: a failure to create, write or
    // commit it (with its kind), else ok (with a note of a commit, if any).
    const platform::FileResult& file_result() const { return file_result_; }

    // The default file name of an interchange file, without folder: title, company name and
    // year joined by "_", ending in ".xml" ("法人税(減価償却用)_株式会社みどり農園_2023.xml").
    // title is UTF-8, company_name CP932 (invalid bytes become '_'); the name is native, like
    // every path the program builds: UTF-8 on Linux, CP932 on Windows.
    // Characters no file name may hold here or on Windows (/ \ : * ? " < > | and control
    // characters) become '_'; blanks around the company name are dropped, an empty part is
    // left out with its "_". The name is cut (never inside a character) to 255 bytes, so it
    // always fits out, a 260-byte buffer, and never holds a separator nor is "." or "..".
    // Returns the name's length in native bytes; 0 and nothing written when out is null.
    static int MakeInitFName(const char* title, const char* company_name, short year, char* out);

private:
    int Fail(std::string why);
    bool CheckLevel(int level, const char* what);
    // A start tag whose names have been checked, with the lengths its rendering needs.
    struct Attribute {
        std::string_view name;
        std::string_view value;
    };
    struct StartTag {
        const char* tag = nullptr;
        std::size_t tag_length = 0;
        Attribute attribute[2];
        int attributes = 0;
    };
    // Checks the tag and attribute names (failing the call when one is invalid or repeated);
    // true when the start tag can be written.
    bool CheckStartTag(const char* tag, const char* attr1, const char* value1, const char* attr2,
                       const char* value2, StartTag* start);
    // The most bytes the start tag can take, and the start tag written at out (its end).
    static std::size_t StartTagBound(const StartTag& start);
    static char* PutStartTag(char* out, const StartTag& start);
    // The element calls once their names are known to be good.
    int WriteOpen(const StartTag& start, int level);
    int WriteLeaf(const StartTag& start, const char* text, std::size_t size, bool field, int level);
    int WriteClose(std::string_view tag, int level);
    // Where an element of at most bound bytes is rendered: the file's buffer when it fits
    // there (*direct), else line_. Finished hands the rendered bytes over (1 = written).
    char* Room(std::size_t bound, bool* direct);
    int Finished(const char* begin, const char* end, bool direct);
    // Writes the first length bytes of line_.
    int Emit(std::size_t length);

    platform::OutputFile* file_ = nullptr;  // not owned; set while a document is open
    // The open elements, outermost first: the first depth_ of open_ (whose strings stay for
    // the next element of that depth, so that no element costs an allocation).
    std::vector<std::string> open_;
    std::size_t depth_ = 0;
    bool root_started_ = false;
    bool root_closed_ = false;
    bool failed_ = false;
    std::string line_;   // an element too long for the file's free buffer, rendered here
    std::string error_;  // why the last failing call failed
    platform::FileResult file_result_;
};
