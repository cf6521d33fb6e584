// The interchange file's schema (XML Schema 1.0) and the check of a document against it.
//
// The schema is made from the writer's own tables (xmlout::DocumentForms) and the lexical
// form of each leaf, so it follows every change of the writer; docs/kavhjn_g.xsd is a copy
// that a test keeps equal to it. A document is CP932: it is converted to UTF-8 with the
// platform's converter before libxml2 reads it, since libxml2's Shift_JIS lacks CP932's
// extensions (①, 髙 ...).
// Errors: every problem is reported with its line (0 when it has none) and libxml2's
// wording of the rule broken; nothing is thrown.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kavschema {

// The schema document, UTF-8.
std::string SchemaText();

struct Problem {
    int line = 0;  // 1-based line of the document; 0 when the problem has no place
    std::string message;
};

// The compiled schema; compiled once, used for any number of documents.
class InterchangeSchema {
public:
    InterchangeSchema();
    ~InterchangeSchema();
    InterchangeSchema(const InterchangeSchema&) = delete;
    InterchangeSchema& operator=(const InterchangeSchema&) = delete;

    // The problems of a CP932 document; empty when it is valid.
    std::vector<Problem> Check(std::string_view cp932) const;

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
