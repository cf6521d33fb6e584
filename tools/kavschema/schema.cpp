#include "kavschema/schema.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "kavschema/leaf_forms.h"
#include "platform/text.h"
#include "schedules/schedules.h"
#include "xmlout/form_tags.h"

namespace kavschema {
namespace {

// The simple types, in the order the schema declares them: name, what it holds, and its
// restriction of xs:string. Every type admits the empty string: an unset field is written as
// an empty leaf.
struct SimpleType {
    Lexical form;
    const char* doc;
    const char* restriction;
};

constexpr SimpleType kTypes[] = {
    {Lexical::kText, "any text", ""},
    {Lexical::kAmount,
     "yen: up to 12 digits (the width of an amount field) with an optional minus sign, no "
     "separators",
     "      <xs:pattern value=\"(-?[0-9]{1,12})?\"/>\n"},
    {Lexical::kRate, "a depreciation rate with three decimals",
     "      <xs:pattern value=\"([0-9]+\\.[0-9]{3})?\"/>\n"},
    {Lexical::kGuaranteeRate, "a guarantee rate with five decimals",
     "      <xs:pattern value=\"([0-9]\\.[0-9]{5})?\"/>\n"},
    {Lexical::kEraName, "the name of a Japanese era",
     "      <xs:enumeration value=\"\"/>\n"
     "      <xs:enumeration value=\"明治\"/>\n"
     "      <xs:enumeration value=\"大正\"/>\n"
     "      <xs:enumeration value=\"昭和\"/>\n"
     "      <xs:enumeration value=\"平成\"/>\n"
     "      <xs:enumeration value=\"令和\"/>\n"},
    {Lexical::kEraYear, "a year of an era, two digits",
     "      <xs:pattern value=\"([0-9]{2})?\"/>\n"},
    {Lexical::kMonth, "a month, two digits", "      <xs:pattern value=\"(0[1-9]|1[0-2])?\"/>\n"},
    {Lexical::kDay, "a day of a month, two digits",
     "      <xs:pattern value=\"(0[1-9]|[12][0-9]|3[01])?\"/>\n"},
    {Lexical::kMonthCount, "a number of months", "      <xs:pattern value=\"([0-9]+)?\"/>\n"},
    {Lexical::kYears, "a useful life in years", "      <xs:pattern value=\"([0-9]+)?\"/>\n"},
    {Lexical::kFlag, "0 or 1", "      <xs:pattern value=\"[01]?\"/>\n"},
};

// What a form element stands for, for the schema's reader.
std::string FormTitle(std::string_view form) {
    for (const schedules::ScheduleInfo& schedule : schedules::kSchedules) {
        if (form == schedule.form) {
            return std::string(": ") + schedule.table + ", " + schedule.subject;
        }
    }
    return "";
}

void Leaf(std::string& out, const char* indent, std::string_view tag, std::string_view type) {
    out.append(indent).append("<xs:element name=\"").append(tag).append("\" type=\"");
    out.append(type).append("\"/>\n");
}

void Leaves(std::string& out, const std::vector<const char*>& tags) {
    for (const char* tag : tags) {
        Leaf(out, "      ", tag, TypeName(LeafForm(tag)));
    }
}

// A complex type holding leaves, with an optional required number attribute.
void LeafBlockType(std::string& out, const char* name, const std::vector<const char*>& tags,
                   const char* attribute) {
    out.append("  <xs:complexType name=\"").append(name).append("\">\n    <xs:sequence>\n");
    Leaves(out, tags);
    out.append("    </xs:sequence>\n");
    if (attribute != nullptr) {
        out.append("    <xs:attribute name=\"").append(attribute);
        out.append("\" type=\"number\" use=\"required\"/>\n");
    }
    out.append("  </xs:complexType>\n");
}

// Numbers of the lines (or pages) of a form do not repeat within the form.
void Unique(std::string& out, const char* element, const char* attribute) {
    out.append("        <xs:unique name=\"").append(element).append("_").append(attribute);
    out.append("\">\n          <xs:selector xpath=\"").append(element).append("\"/>\n");
    out.append("          <xs:field xpath=\"@").append(attribute).append("\"/>\n");
    out.append("        </xs:unique>\n");
}

void FormType(std::string& out, const xmlout::FormTags& form) {
    out.append("  <xs:complexType name=\"").append(form.form).append("\">\n    <xs:sequence>\n");
    if (form.page != nullptr) {
        // Up to five lines, then the page element of that group; a form may be empty.
        out.append("      <xs:sequence minOccurs=\"0\" maxOccurs=\"unbounded\">\n");
        out.append("        <xs:element name=\"").append(form.line).append("\" type=\"");
        out.append(form.line).append("\" maxOccurs=\"5\"/>\n");
        out.append("        <xs:element name=\"").append(form.page).append("\" type=\"");
        out.append(form.page).append("\"/>\n      </xs:sequence>\n");
    } else {
        out.append("      <xs:element name=\"").append(form.line).append("\" type=\"");
        out.append(form.line).append("\" minOccurs=\"").append(form.totals ? "0" : "1");
        out.append("\" maxOccurs=\"unbounded\"/>\n");
    }
    if (form.totals != nullptr) {
        out.append("      <xs:element name=\"").append(form.totals).append("\" type=\"");
        out.append(form.totals).append("\"/>\n");
    }
    out.append("    </xs:sequence>\n  </xs:complexType>\n");
}

}  // namespace

std::string SchemaText() {
    const std::vector<xmlout::FormTags> forms = xmlout::DocumentForms();
    std::string out;
    out.reserve(64 * 1024);
    out.append(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- The interchange file of kavhjn_g for 法人税のヴァルド: the depreciation schedules\n"
        "     別表十六(一), (二), (六), (七) and (八). Made by kavschema_gen from the writer's\n"
        "     tables; do not edit: the build target update_schema rewrites it.\n"
        "     The file itself is code page 932; convert it to UTF-8 before checking it with a\n"
        "     reader whose Shift_JIS lacks CP932's extensions. -->\n"
        "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n\n");

    out.append("  <!-- Leaf contents. Every leaf may be empty: an unset field. -->\n");
    for (const SimpleType& type : kTypes) {
        out.append("  <xs:simpleType name=\"").append(TypeName(type.form)).append("\">\n");
        out.append("    <xs:annotation><xs:documentation>").append(type.doc);
        out.append("</xs:documentation></xs:annotation>\n");
        out.append("    <xs:restriction base=\"xs:string\">\n").append(type.restriction);
        out.append("    </xs:restriction>\n  </xs:simpleType>\n");
    }
    out.append(
        "  <xs:simpleType name=\"number\">\n"
        "    <xs:annotation><xs:documentation>a line or page number from 1</xs:documentation>"
        "</xs:annotation>\n"
        "    <xs:restriction base=\"xs:string\">\n"
        "      <xs:pattern value=\"[1-9][0-9]*\"/>\n"
        "    </xs:restriction>\n  </xs:simpleType>\n"
        "  <xs:simpleType name=\"date\">\n"
        "    <xs:annotation><xs:documentation>yyyymmdd</xs:documentation></xs:annotation>\n"
        "    <xs:restriction base=\"xs:string\">\n"
        "      <xs:pattern value=\"[0-9]{8}\"/>\n"
        "    </xs:restriction>\n  </xs:simpleType>\n"
        "  <xs:simpleType name=\"integer\">\n"
        "    <xs:restriction base=\"xs:string\">\n"
        "      <xs:pattern value=\"-?[0-9]+\"/>\n"
        "    </xs:restriction>\n  </xs:simpleType>\n\n");

    out.append(
        "  <xs:element name=\"REPORT\">\n"
        "    <xs:complexType>\n"
        "      <xs:sequence>\n"
        "        <xs:element name=\"SYSTEM\" type=\"SYSTEM\"/>\n"
        "        <xs:element name=\"BASIC\" type=\"BASIC\"/>\n"
        "        <xs:element name=\"DATA\" type=\"DATA\"/>\n"
        "      </xs:sequence>\n"
        "    </xs:complexType>\n"
        "  </xs:element>\n"
        "  <xs:complexType name=\"SYSTEM\">\n    <xs:sequence>\n");
    Leaf(out, "      ", "GYOUMUPREFIX", "text");
    Leaf(out, "      ", "VERSION", "text");
    Leaf(out, "      ", "FUNCTIONID", "integer");
    Leaf(out, "      ", "CONNECTEDPROGRAMVER", "text");
    Leaf(out, "      ", "PROGRAMNAME", "text");
    Leaf(out, "      ", "PROGRAMVER", "text");
    out.append("    </xs:sequence>\n  </xs:complexType>\n  <xs:complexType name=\"BASIC\">\n");
    out.append("    <xs:sequence>\n");
    Leaf(out, "      ", "KOMONSAKINAME", "text");
    Leaf(out, "      ", "JIGYOUNENDOFROM", "date");
    Leaf(out, "      ", "JIGYOUNENDOTO", "date");
    out.append("    </xs:sequence>\n  </xs:complexType>\n");

    out.append("  <!-- The forms, in this order, each only when it has content. -->\n");
    out.append("  <xs:complexType name=\"DATA\">\n    <xs:sequence>\n");
    for (const xmlout::FormTags& form : forms) {
        out.append("      <xs:element name=\"").append(form.form).append("\" type=\"");
        out.append(form.form).append("\" minOccurs=\"0\">\n");
        Unique(out, form.line, "line");
        if (form.page != nullptr) {
            Unique(out, form.page, "Page");
        }
        out.append("      </xs:element>\n");
    }
    out.append("    </xs:sequence>\n  </xs:complexType>\n\n");

    for (const xmlout::FormTags& form : forms) {
        out.append("  <!-- ").append(form.form).append(FormTitle(form.form)).append(" -->\n");
        FormType(out, form);
        LeafBlockType(out, form.line, form.leaves, "line");
        if (form.page != nullptr) {
            LeafBlockType(out, form.page, form.page_leaves, "Page");
        }
        if (form.totals != nullptr) {
            LeafBlockType(out, form.totals, form.totals_leaves, nullptr);
        }
    }
    out.append("</xs:schema>\n");
    return out;
}

Utf8Text ToUtf8(std::string_view cp932) {
    Utf8Text result;
    if (auto utf8 = platform::Cp932ToUtf8(cp932)) {
        result.text = std::move(*utf8);
        return result;
    }
    // Find the line that does not convert.
    int line = 1;
    std::size_t at = 0;
    while (at <= cp932.size()) {
        const std::size_t end = std::min(cp932.find('\n', at), cp932.size());
        if (!platform::Cp932ToUtf8(cp932.substr(at, end - at))) {
            break;
        }
        ++line;
        at = end + 1;
    }
    result.bad_line = line;
    return result;
}

int ParseOptions() {
    return XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC;
}

std::optional<std::size_t> TextSource::Read(char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text_.size());
    std::copy_n(text_.data(), n, buffer);
    text_.remove_prefix(n);
    return n;
}

FileSource::FileSource(const std::string& path) {
    using platform::ReadError;
    switch (file_.Open(path, kMaxDocumentBytes)) {
        case ReadError::kNone:
            break;
        case ReadError::kNotPlainFile:
            refusal_ = "not a plain file (a folder, a pipe or a device), not read";
            break;
        case ReadError::kTooLarge:
            refusal_ = std::to_string(file_.size()) + " bytes, larger than the " +
                       std::to_string(kMaxDocumentBytes) +
                       " bytes an interchange file may have, not read";
            break;
        default:
            refusal_ = "cannot be read";
            break;
    }
}

std::optional<std::size_t> FileSource::Read(char* buffer, std::size_t size) {
    return refusal_.empty() ? file_.Read(buffer, size) : std::nullopt;
}

std::string FileSource::Failure() const {
    if (!refusal_.empty()) {
        return refusal_;
    }
    return file_.error() == platform::ReadError::kTooLarge
               ? "the file grew beyond " + std::to_string(kMaxDocumentBytes) + " bytes while read"
               : "the file could not be read to its end";
}

namespace {

// Watches the markup of the UTF-8 text before libxml2 reads it, for what no interchange file
// holds and would only make the reading slow: a document type declaration (its entities can be
// expanded without end) or any other markup declaration, and an element with very many
// attributes (libxml2 compares each with all before it).
class MarkupGuard {
public:
    // Looks at the next piece of the text; false (problem() set) at a refused construct.
    bool Scan(std::string_view text) {
        for (const char c : text) {
            if (!Step(c)) {
                return false;
            }
            if (c == '\n') {
                ++line_;
            }
        }
        return true;
    }
    const Problem& problem() const { return problem_; }

private:
    enum class State { kText, kOpen, kBang, kBangDash, kCdataStart, kComment, kPi, kCdata, kTag };

    bool Refuse(std::string message) {
        problem_ = {line_, std::move(message)};
        return false;
    }

    bool Step(char c) {
        switch (state_) {
            case State::kText:
                if (c == '<') {
                    state_ = State::kOpen;
                }
                return true;
            case State::kOpen:
                if (c == '?') {
                    state_ = State::kPi;
                } else if (c == '!') {
                    state_ = State::kBang;
                } else {
                    state_ = State::kTag;
                    attributes_ = 0;
                    quote_ = '\0';
                }
                return true;
            case State::kBang:
                if (c == '-') {
                    state_ = State::kBangDash;
                    return true;
                }
                if (c == '[') {
                    state_ = State::kCdataStart;
                    return true;
                }
                return Refuse(
                    "a document type or markup declaration (<!DOCTYPE ...>): no interchange "
                    "file holds one, and it is not read");
            case State::kBangDash:
                if (c != '-') {
                    return Refuse("a markup declaration that is not a comment, not read");
                }
                state_ = State::kComment;
                tail_ = 0;
                return true;
            case State::kCdataStart:
                state_ = State::kCdata;
                tail_ = 0;
                return true;
            case State::kComment:
                // "-->" ends it.
                if (c == '>' && tail_ >= 2) {
                    state_ = State::kText;
                }
                tail_ = c == '-' ? tail_ + 1 : 0;
                return true;
            case State::kPi:
                if (c == '>' && tail_ == 1) {
                    state_ = State::kText;
                }
                tail_ = c == '?' ? 1 : 0;
                return true;
            case State::kCdata:
                if (c == '>' && tail_ >= 2) {
                    state_ = State::kText;
                }
                tail_ = c == ']' ? tail_ + 1 : 0;
                return true;
            case State::kTag:
                if (quote_ != '\0') {
                    if (c == quote_) {
                        quote_ = '\0';
                    }
                } else if (c == '"' || c == '\'') {
                    quote_ = c;
                } else if (c == '=' && ++attributes_ > kMaxAttributes) {
                    return Refuse("an element with more than " + std::to_string(kMaxAttributes) +
                                  " attributes: no interchange file holds one, and it is not "
                                  "read");
                } else if (c == '>') {
                    state_ = State::kText;
                }
                return true;
        }
        return true;
    }

    State state_ = State::kText;
    int line_ = 1;
    std::size_t attributes_ = 0;
    char quote_ = '\0';
    int tail_ = 0;
    Problem problem_;
};

// libxml2's input: the CP932 bytes of the source converted to UTF-8 piece by piece (a character
// split by a piece waits for the rest), looked at by the guard first. Line ends stay where they
// are, so libxml2's line numbers are the file's.
class Utf8Feed {
public:
    explicit Utf8Feed(ByteSource& source) : source_(source) {}

    static int Read(void* context, char* buffer, int length) {
        return static_cast<Utf8Feed*>(context)->Fill(buffer, length);
    }
    static int Close(void*) { return 0; }

    // The problem that stopped the input, if one did.
    const std::optional<Problem>& failure() const { return failure_; }
    // The line the input has reached.
    int line() const { return line_; }
    bool out_of_memory() const { return out_of_memory_; }

private:
    static constexpr std::size_t kPiece = 64 * 1024;

    int Fill(char* buffer, int length) {
        // Called by libxml2: nothing may be thrown through it.
        try {
            while (at_ == converted_.size()) {
                if (failure_ || ended_) {
                    return failure_ ? -1 : 0;
                }
                if (!NextPiece()) {
                    return -1;
                }
            }
            const std::size_t n =
                std::min(static_cast<std::size_t>(length), converted_.size() - at_);
            std::copy_n(converted_.data() + at_, n, buffer);
            at_ += n;
            return static_cast<int>(n);
        } catch (const std::bad_alloc&) {
            failure_ = Problem{line_, "out of memory"};
            out_of_memory_ = true;
            return -1;
        }
    }

    bool Fail(int line, std::string message) {
        failure_ = Problem{line, std::move(message)};
        return false;
    }

    // Reads and converts the next piece; false at a failure.
    bool NextPiece() {
        converted_.clear();
        at_ = 0;
        raw_.resize(held_.size() + kPiece);
        std::copy(held_.begin(), held_.end(), raw_.begin());
        const std::optional<std::size_t> got = source_.Read(raw_.data() + held_.size(), kPiece);
        if (!got) {
            return Fail(0, source_.Failure());
        }
        raw_.resize(held_.size() + *got);
        held_.clear();
        std::string_view piece(raw_);
        if (*got == 0) {
            ended_ = true;
            if (!piece.empty()) {
                return Fail(line_, "bytes that are not CP932 text");
            }
            return true;
        }
        const std::string_view whole = platform::SjisWholeCharacters(piece);
        held_.assign(piece.substr(whole.size()));
        auto utf8 = platform::Cp932ToUtf8(whole);
        if (!utf8 && !platform::Cp932ToUtf8("\x82\xa0")) {
            // Not even あ converts: the converter itself could not be had, not the text is bad.
            out_of_memory_ = true;
            return Fail(0, "out of memory: the text converter could not be had");
        }
        if (!utf8) {
            // The line of the first bytes that do not convert.
            int line = line_;
            std::size_t from = 0;
            while (from < whole.size()) {
                const std::size_t end = std::min(whole.find('\n', from), whole.size());
                if (!platform::Cp932ToUtf8(whole.substr(from, end - from))) {
                    break;
                }
                ++line;
                from = end + 1;
            }
            return Fail(line, "bytes that are not CP932 text");
        }
        if (!guard_.Scan(*utf8)) {
            failure_ = guard_.problem();
            return false;
        }
        line_ += static_cast<int>(std::count(whole.begin(), whole.end(), '\n'));
        converted_ = std::move(*utf8);
        return true;
    }

    ByteSource& source_;
    std::string raw_;
    std::string held_;  // the start of a character the last piece cut
    std::string converted_;
    std::size_t at_ = 0;
    int line_ = 1;  // the line the next piece starts on
    bool ended_ = false;
    MarkupGuard guard_;
    std::optional<Problem> failure_;
    bool out_of_memory_ = false;
};

// libxml2 2.9 does not survive every allocation that fails (it can read through the null it
// got): so libxml2 allocates through these, and the first allocation that fails releases a
// reserve kept for it and is made again. The check then stops at the end of the piece being
// parsed and says that memory ran out. The reserve is made again before every check.
class MemoryReserve {
public:
    static constexpr std::size_t kBytes = 4 << 20;

    // Routes libxml2's allocations through the reserve (once) and makes the reserve when it is
    // not there. The system's allocator stays underneath, so what libxml2 allocated before is
    // freed as ever.
    static void Arm() {
        static const bool routed = xmlMemSetup(&Free, &Malloc, &Realloc, &Strdup) == 0;
        (void)routed;
        if (reserve_ == nullptr) {
            reserve_ = std::malloc(kBytes);
        }
        used_ = false;
    }
    // True when the reserve went to an allocation that failed since Arm.
    static bool used() { return used_; }

private:
    static bool Release() {
        if (reserve_ == nullptr) {
            return false;
        }
        std::free(reserve_);
        reserve_ = nullptr;
        used_ = true;
        return true;
    }
    static void Free(void* p) { std::free(p); }
    static void* Malloc(std::size_t n) {
        void* p = std::malloc(n);
        return p != nullptr || !Release() ? p : std::malloc(n);
    }
    static void* Realloc(void* old, std::size_t n) {
        void* p = std::realloc(old, n);
        return p != nullptr || !Release() ? p : std::realloc(old, n);
    }
    static char* Strdup(const char* text) {
        char* p = ::strdup(text);
        return p != nullptr || !Release() ? p : ::strdup(text);
    }

    static inline void* reserve_ = nullptr;
    static inline bool used_ = false;
};

// The problems libxml2 reports, the first kKeptProblems kept.
struct Problems {
    CheckResult* result;
    bool out_of_memory = false;
    bool closing = false;  // the reading is over: nothing more is taken

    void Add(int line, const char* text) {
        if (closing) {
            return;
        }
        ++result->total;
        if (result->problems.size() >= kKeptProblems) {
            return;
        }
        // Called by libxml2: nothing may be thrown through it.
        try {
            std::string message = text != nullptr ? text : "error";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
                message.pop_back();
            }
            result->problems.push_back({line, std::move(message)});
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
        }
    }
};

void Collect(void* data, xmlErrorPtr error) {
    auto* problems = static_cast<Problems*>(data);
    problems->Add(error->line, error->message);
    if (error->code == XML_ERR_NO_MEMORY) {
        problems->out_of_memory = true;
    }
}

struct ParserCtxtFree {
    void operator()(xmlSchemaParserCtxt* c) const { xmlSchemaFreeParserCtxt(c); }
};
struct ValidCtxtFree {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};
struct PushParserFree {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// libxml2 reports through a handler of its thread; this one is in place for one parse, and
// the one before it comes back afterwards.
class ScopedErrors {
public:
    explicit ScopedErrors(Problems& problems)
        : old_handler_(xmlStructuredError), old_context_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(&problems, Collect);
    }
    ~ScopedErrors() { xmlSetStructuredErrorFunc(old_context_, old_handler_); }
    ScopedErrors(const ScopedErrors&) = delete;
    ScopedErrors& operator=(const ScopedErrors&) = delete;

private:
    xmlStructuredErrorFunc old_handler_;
    void* old_context_;
};

std::string_view Text(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The parser's events, before the validator sees them (libxml2's SAX plug calls ours first):
// the open elements with the lines they start on, which the validator's problems are placed at
// (as a document tree places them), and the forms and elements of leaves told to the visitor.
// No tree is built: memory is the open elements and the element of leaves being read.
class SaxWalk {
public:
    SaxWalk(DocumentVisitor* visitor, Problems& problems)
        : visitor_(visitor), problems_(problems) {}

    void set_parser(xmlParserCtxt* parser) { parser_ = parser; }
    bool stopped() const { return stopped_; }
    // Stops the reading: no more events are taken, and no more input is given. (libxml2 2.9's
    // xmlStopParser called inside a handler frees the input under the parser.)
    void Stop() { stopped_ = true; }
    // The element the document ends inside of, if it ends before all are closed.
    const std::string* Unclosed() const { return open_.empty() ? nullptr : &open_.back().name; }

    xmlSAXHandler Handler() const {
        xmlSAXHandler sax{};
        sax.initialized = XML_SAX2_MAGIC;
        sax.startElementNs = &SaxWalk::StartElement;
        sax.endElementNs = &SaxWalk::EndElement;
        sax.characters = &SaxWalk::Characters;
        sax.cdataBlock = &SaxWalk::Characters;
        return sax;
    }

    // Where the validator's problem of this moment lies: the start of the element it is about.
    static int Locate(void* context, const char** file, unsigned long* line) {
        const auto* walk = static_cast<const SaxWalk*>(context);
        *file = "interchange.xml";
        int at = walk->just_closed_         ? walk->closed_line_
                 : !walk->open_.empty()     ? walk->open_.back().line
                 : walk->parser_ != nullptr ? xmlSAX2GetLineNumber(walk->parser_)
                                            : 0;
        *line = static_cast<unsigned long>(at < 0 ? 0 : at);
        return 0;
    }

private:
    static constexpr std::size_t kMaxLeaves = 256;
    static constexpr std::size_t kMaxText = 1 << 20;

    struct Open {
        std::string name;
        int line;
    };

    // Runs a handler's work; a failure of memory stops the parse (nothing may be thrown
    // through libxml2).
    template <typename Work>
    void Guarded(Work work) {
        try {
            work();
        } catch (const std::bad_alloc&) {
            problems_.out_of_memory = true;
            Stop();
        }
    }

    static void StartElement(void* context, const xmlChar* localname, const xmlChar*,
                             const xmlChar*, int, const xmlChar**, int nb_attributes, int,
                             const xmlChar** attributes) {
        auto* walk = static_cast<SaxWalk*>(context);
        walk->Guarded([&] { walk->OnStart(Text(localname), nb_attributes, attributes); });
    }
    static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        auto* walk = static_cast<SaxWalk*>(context);
        walk->Guarded([&] { walk->OnEnd(); });
    }
    static void Characters(void* context, const xmlChar* text, int length) {
        auto* walk = static_cast<SaxWalk*>(context);
        walk->Guarded([&] {
            walk->OnText(std::string_view(reinterpret_cast<const char*>(text),
                                          static_cast<std::size_t>(length)));
        });
    }

    void OnStart(std::string_view name, int nb_attributes, const xmlChar** attributes) {
        just_closed_ = false;
        const std::size_t depth = open_.size();
        open_.push_back({std::string(name), xmlSAX2GetLineNumber(parser_)});
        text_ = 0;
        if (visitor_ == nullptr || stopped_) {
            return;
        }
        if (block_depth_ >= 0) {
            if (depth == static_cast<std::size_t>(block_depth_) + 1 &&
                leaves_.size() < kMaxLeaves) {
                leaves_.emplace_back(name, "");
            }
            return;
        }
        if ((depth == 1 && (name == "SYSTEM" || name == "BASIC")) || depth == 3) {
            block_depth_ = static_cast<int>(depth);
            leaves_.clear();
            line_.clear();
            page_.clear();
            // Five pointers an attribute: name, prefix, namespace, value and its end.
            for (int i = 0; i < nb_attributes; ++i) {
                const std::string_view attribute = Text(attributes[5 * i]);
                const auto* begin = reinterpret_cast<const char*>(attributes[5 * i + 3]);
                const auto* end = reinterpret_cast<const char*>(attributes[5 * i + 4]);
                if (attribute == "line") {
                    line_.assign(begin, end);
                } else if (attribute == "Page") {
                    page_.assign(begin, end);
                }
            }
        } else if (depth == 2 && !visitor_->FormBegin(name)) {
            Stop();
        }
    }

    void OnEnd() {
        if (open_.empty()) {
            return;
        }
        const std::size_t depth = open_.size() - 1;
        closed_line_ = open_.back().line;
        closed_name_ = std::move(open_.back().name);
        just_closed_ = true;
        open_.pop_back();
        if (visitor_ == nullptr || stopped_) {
            return;
        }
        if (block_depth_ >= 0) {
            if (depth == static_cast<std::size_t>(block_depth_)) {
                block_depth_ = -1;
                LeafBlock block;
                block.depth = static_cast<int>(depth);
                block.name = closed_name_;
                block.line = line_;
                block.page = page_;
                block.leaves = &leaves_;
                if (!visitor_->Block(block)) {
                    Stop();
                }
            }
            return;
        }
        if (depth == 2 && !visitor_->FormEnd()) {
            Stop();
        }
    }

    void OnText(std::string_view text) {
        just_closed_ = false;
        if (stopped_) {
            return;
        }
        // The validator keeps an element's whole text: a huge one is refused, not read.
        text_ += text.size();
        if (text_ > kMaxText) {
            problems_.Add(xmlSAX2GetLineNumber(parser_),
                          ("a text of more than " + std::to_string(kMaxText) +
                           " bytes: no interchange file holds one, and it is not read")
                              .c_str());
            Stop();
            return;
        }
        if (visitor_ == nullptr || block_depth_ < 0 || leaves_.empty() ||
            open_.size() != static_cast<std::size_t>(block_depth_) + 2) {
            return;
        }
        leaves_.back().second.append(text);
    }

    DocumentVisitor* visitor_;
    Problems& problems_;
    xmlParserCtxt* parser_ = nullptr;
    bool stopped_ = false;
    std::vector<Open> open_;
    int closed_line_ = 0;  // of the element that has just ended
    std::string closed_name_;
    bool just_closed_ = false;
    // The element of leaves being read: its depth (-1: none), attributes and leaves.
    int block_depth_ = -1;
    std::string line_;
    std::string page_;
    std::vector<std::pair<std::string, std::string>> leaves_;
    std::size_t text_ = 0;  // bytes of text since the last element began
};

}  // namespace

struct InterchangeSchema::Compiled {
    xmlSchema* schema = nullptr;
    ~Compiled() { xmlSchemaFree(schema); }
};

InterchangeSchema::InterchangeSchema() : compiled_(std::make_unique<Compiled>()) {
    MemoryReserve::Arm();
    const std::string text = SchemaText();
    CheckResult ignored;
    Problems problems{&ignored};
    const ScopedErrors errors(problems);
    const std::unique_ptr<xmlSchemaParserCtxt, ParserCtxtFree> parser(
        xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size())));
    if (parser) {
        compiled_->schema = xmlSchemaParse(parser.get());
    }
}

InterchangeSchema::~InterchangeSchema() = default;

std::vector<Problem> InterchangeSchema::Check(std::string_view cp932) const {
    TextSource source(cp932);
    return Check(source).problems;
}

CheckResult InterchangeSchema::Check(ByteSource& source, DocumentVisitor* visitor) const {
    CheckResult result;
    const auto fail = [&result](Problem problem) {
        result.problems.assign(1, std::move(problem));
        result.total = 1;
        result.stopped = false;
        return result;
    };
    if (compiled_->schema == nullptr) {
        // It is made from the program's own tables: only a lack of memory keeps it from
        // compiling.
        result = fail({0, "out of memory: the schema could not be compiled"});
        result.out_of_memory = true;
        return result;
    }
    MemoryReserve::Arm();
    Utf8Feed feed(source);
    Problems problems{&result};
    SaxWalk walk(visitor, problems);
    bool well_formed = false;
    bool valid = false;
    bool stopped = false;  // by the visitor or a refusal, before the end
    {
        const ScopedErrors errors(problems);  // the parser's problems
        const std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtFree> validator(
            xmlSchemaNewValidCtxt(compiled_->schema));
        if (!validator) {
            return fail({0, "out of memory"});
        }
        xmlSchemaSetValidStructuredErrors(validator.get(), Collect, &problems);
        xmlSchemaValidateSetLocator(validator.get(), &SaxWalk::Locate, &walk);
        xmlSAXHandler handler = walk.Handler();
        xmlSAXHandler* sax = &handler;
        void* user = &walk;
        xmlSchemaSAXPlugStruct* plug = xmlSchemaSAXPlug(validator.get(), &sax, &user);
        if (plug == nullptr) {
            return fail({0, "out of memory"});
        }
        const std::unique_ptr<xmlParserCtxt, PushParserFree> parser(
            xmlCreatePushParserCtxt(sax, user, nullptr, 0, "interchange.xml"));
        if (parser) {
            xmlCtxtUseOptions(parser.get(), ParseOptions());
            walk.set_parser(parser.get());
            std::vector<char> piece(64 * 1024);
            for (;;) {
                const int n = Utf8Feed::Read(&feed, piece.data(), static_cast<int>(piece.size()));
                if (n < 0 || walk.stopped()) {
                    break;
                }
                if (n == 0 && walk.Unclosed() != nullptr && parser->wellFormed) {
                    // libxml2's push parser would call this "extra content".
                    problems.Add(
                        feed.line(),
                        ("Premature end of data inside <" + *walk.Unclosed() + ">").c_str());
                    break;
                }
                xmlParseChunk(parser.get(), piece.data(), n, n == 0 ? 1 : 0);
                if (MemoryReserve::used()) {
                    problems.out_of_memory = true;
                    break;
                }
                if (n == 0 || parser->instate == XML_PARSER_EOF || walk.stopped()) {
                    break;
                }
            }
            well_formed = parser->wellFormed != 0 && walk.Unclosed() == nullptr &&
                          feed.failure() == std::nullopt;
        }
        // Elements left open (the input cut short or stopped, a fault of form): the validator is
        // walked out of them, so that it frees what it holds for them (libxml2 2.9 leaks it
        // otherwise); what it would say of them is not taken.
        stopped = walk.stopped();
        problems.closing = true;
        walk.Stop();
        while (const std::string* open = walk.Unclosed()) {
            const std::string name = *open;
            sax->endElementNs(user, reinterpret_cast<const xmlChar*>(name.c_str()), nullptr,
                              nullptr);
        }
        xmlSchemaSAXUnplug(plug);
        valid = xmlSchemaIsValid(validator.get()) == 1;
        if (!parser) {
            return fail({0, "out of memory"});
        }
    }
    // What stopped the input is the problem, not libxml2's view of the input cut short.
    if (feed.failure()) {
        const bool no_memory = feed.out_of_memory();
        result = fail(*feed.failure());
        result.out_of_memory = no_memory;
        return result;
    }
    if (problems.out_of_memory) {
        result = fail({0, "out of memory"});
        result.out_of_memory = true;
        return result;
    }
    if (stopped && result.total == 0) {
        result.stopped = true;
        return result;
    }
    if (result.total == 0 && !well_formed) {
        return fail({0, "not a well-formed XML document"});
    }
    if (result.total == 0 && !valid) {
        return fail({0, "the document does not follow the schema"});
    }
    return result;
}

std::string Describe(const Problem& problem) {
    if (problem.line <= 0) {
        return problem.message;
    }
    return "line " + std::to_string(problem.line) + ": " + problem.message;
}

}  // namespace kavschema
