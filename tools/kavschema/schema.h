// The interchange file's schema (XML Schema 1.0) and the check of a document against it.
//
// The schema is made from the writer's own tables (xmlout::DocumentForms) and the lexical
// form of each leaf, so it follows every change of the writer; docs/kavhjn_g.xsd is a copy
// that a test keeps equal to it. A document is CP932: it is converted to UTF-8 with the
// platform's converter before libxml2 reads it, since libxml2's Shift_JIS lacks CP932's
// extensions (①, 髙 ...).
// A document is read piece by piece and checked as it is read (libxml2's reader with the
// schema), so memory is bounded whatever its size: a piece of the text, the element being read
// and the line numbers the schema keeps unique within a form, never the whole document. What
// no interchange file holds and an attacker would use to make the reading slow is refused
// before libxml2 sees it: a document type declaration (entities to expand) and an element with
// more than kMaxAttributes attributes; files are read only when plain and within
// kMaxDocumentBytes.
// Errors: every problem is reported with its line (0 when it has none) and libxml2's
// wording of the rule broken; nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace kavschema {

// The largest interchange file read: well above the largest real document (a ledger of a
// million assets gives 3.1 GB; this takes about 2.7 million).
inline constexpr std::uint64_t kMaxDocumentBytes = 8ull << 30;
// Attributes an element may have before the document is refused (the writer writes one).
inline constexpr std::size_t kMaxAttributes = 16;
// Problems kept of a document; the rest are only counted.
inline constexpr std::size_t kKeptProblems = 100;

// The schema document, UTF-8.
std::string SchemaText();

struct Problem {
    int line = 0;  // 1-based line of the document; 0 when the problem has no place
    std::string message;
};

// The bytes of a CP932 document, read piece by piece.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to size bytes into buffer: how many, 0 at the end. nullopt when nothing more can be
    // read (Failure says why).
    virtual std::optional<std::size_t> Read(char* buffer, std::size_t size) = 0;
    virtual std::string Failure() const = 0;
};

// A document held in memory.
class TextSource : public ByteSource {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    std::optional<std::size_t> Read(char* buffer, std::size_t size) override;
    std::string Failure() const override { return {}; }

private:
    std::string_view text_;
};

// An interchange file: only a plain file of at most kMaxDocumentBytes is read.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    // Why the file is not read ("cannot be read", "not a plain file ...", "N bytes, larger
    // than ..."); empty when it is open.
    const std::string& refusal() const { return refusal_; }
    std::optional<std::size_t> Read(char* buffer, std::size_t size) override;
    std::string Failure() const override;

private:
    platform::InputFile file_;
    std::string refusal_;
};

// An element of leaves as the check reads it: SYSTEM or BASIC (depth 1), a line, a page or the
// lump-sum totals (depth 3), with its leaves in order (tag, UTF-8 text).
struct LeafBlock {
    int depth = 0;
    std::string_view name;
    std::string_view line;  // the line attribute, empty when none
    std::string_view page;  // the Page attribute, empty when none
    const std::vector<std::pair<std::string, std::string>>* leaves = nullptr;
};

// What a reader of the document (the report) is told while the check reads it. Until the check
// has ended without a problem nothing told is known to be valid. Each answers false to stop the
// reading (its own failure: a full disk, say).
class DocumentVisitor {
public:
    virtual ~DocumentVisitor() = default;
    virtual bool Block(const LeafBlock& block) = 0;
    virtual bool FormBegin(std::string_view form) = 0;  // a form element of DATA
    virtual bool FormEnd() = 0;
};

struct CheckResult {
    std::vector<Problem> problems;  // the first kKeptProblems
    std::size_t total = 0;          // all problems
    bool stopped = false;           // the visitor stopped the reading
    bool out_of_memory = false;     // the problem is that memory ran out
    bool ok() const { return total == 0 && !stopped; }
};

// The compiled schema; compiled once, used for any number of documents.
class InterchangeSchema {
public:
    InterchangeSchema();
    ~InterchangeSchema();
    InterchangeSchema(const InterchangeSchema&) = delete;
    InterchangeSchema& operator=(const InterchangeSchema&) = delete;

    // The problems of a CP932 document (the first kKeptProblems); empty when it is valid.
    std::vector<Problem> Check(std::string_view cp932) const;
    // Checks the document as it is read from source, telling visitor (when given) its forms
    // and elements of leaves on the way.
    CheckResult Check(ByteSource& source, DocumentVisitor* visitor = nullptr) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

// "line N: message" (or the message alone for line 0).
std::string Describe(const Problem& problem);

// The document as UTF-8, or the line (1-based) of its first byte sequence that is not CP932.
struct Utf8Text {
    std::string text;
    int bad_line = 0;  // 0 = converted
};
Utf8Text ToUtf8(std::string_view cp932);
// libxml2's parser options for that UTF-8 text (xmlParserOption bits): no network, errors
// collected rather than printed, and the declared encoding (Shift_JIS) ignored, as the text is
// converted already (a libxml2 without iconv, as the Windows build's, would refuse it).
int ParseOptions();

}  // namespace kavschema
