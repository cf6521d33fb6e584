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
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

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
    // The tag's length when it is a valid name, 0 when it is not (names found valid are kept
    // by address, known_tags_).
    std::size_t TagLength(const char* tag);
    // Checks the tag and attribute names (failing the call when one is invalid or repeated);
    // true when the start tag can be written.
    bool CheckStartTag(const char* tag, const char* attr1, const char* value1, const char* attr2,
                       const char* value2, StartTag* start);
    // The most bytes the start tag can take, and the start tag written at out (its end).
    static std::size_t StartTagBound(const StartTag& start);
    static char* PutStartTag(char* out, const StartTag& start);
    // Where an element of at most bound bytes is rendered: the file's buffer when it fits
    // there (*direct), else line_. Finished hands the rendered bytes over (1 = written).
    char* Room(std::size_t bound, bool* direct);
    int Finished(const char* begin, const char* end, bool direct);
    // Writes the first length bytes of line_.
    int Emit(std::size_t length);

    platform::OutputFile* file_ = nullptr;  // not owned; set while a document is open
    std::vector<std::string> open_;         // the open elements, outermost first
    bool root_started_ = false;
    bool root_closed_ = false;
    bool failed_ = false;
    std::string line_;   // an element too long for the file's free buffer, rendered here
    std::string error_;  // why the last failing call failed
    platform::FileResult file_result_;

    struct KnownTag {
        const char* address = nullptr;
        std::size_t length = 0;
        char text[40] = {};  // the name and its NUL
    };
    static constexpr int kKnownTagBits = 8;
    static constexpr std::size_t kKnownTags = std::size_t{1} << kKnownTagBits;
    std::unique_ptr<KnownTag[]> known_tags_;  // made on first use
};
