#include "kavschema/schema.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <utility>

#include "kavschema/leaf_forms.h"
#include "platform/text.h"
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
std::string_view FormTitle(std::string_view form) {
    static constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
        {"VDK160119", ": 別表十六(一), straight-line depreciation"},
        {"VDK160219", ": 別表十六(二), declining-balance depreciation"},
        {"VDK160619", ": 別表十六(六), deferred assets"},
        {"VDK160719", ": 別表十六(七), small-amount assets"},
        {"VDK160819", ": 別表十六(八), lump-sum assets"},
    };
    for (const auto& [tag, title] : kTitles) {
        if (tag == form) {
            return title;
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

namespace {

void Collect(void* data, xmlErrorPtr error) {
    auto* problems = static_cast<std::vector<Problem>*>(data);
    std::string message = error->message != nullptr ? error->message : "error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    problems->push_back({error->line, std::move(message)});
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ParserCtxtFree {
    void operator()(xmlSchemaParserCtxt* c) const { xmlSchemaFreeParserCtxt(c); }
};
struct ValidCtxtFree {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};

// libxml2 reports through a handler of its thread; this one is in place for one parse, and
// the one before it comes back afterwards.
class ScopedErrors {
public:
    explicit ScopedErrors(std::vector<Problem>& problems)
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

}  // namespace

struct InterchangeSchema::Compiled {
    xmlSchema* schema = nullptr;
    ~Compiled() { xmlSchemaFree(schema); }
};

InterchangeSchema::InterchangeSchema() : compiled_(std::make_unique<Compiled>()) {
    const std::string text = SchemaText();
    std::vector<Problem> problems;
    const ScopedErrors errors(problems);
    const std::unique_ptr<xmlSchemaParserCtxt, ParserCtxtFree> parser(
        xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size())));
    if (parser) {
        compiled_->schema = xmlSchemaParse(parser.get());
    }
}

InterchangeSchema::~InterchangeSchema() = default;

std::vector<Problem> InterchangeSchema::Check(std::string_view cp932) const {
    std::vector<Problem> problems;
    if (compiled_->schema == nullptr) {
        problems.push_back({0, "the schema could not be compiled"});
        return problems;
    }
    const Utf8Text utf8 = ToUtf8(cp932);
    if (utf8.bad_line != 0) {
        problems.push_back({utf8.bad_line, "bytes that are not CP932 text"});
        return problems;
    }
    const ScopedErrors errors(problems);
    const std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(utf8.text.data(), static_cast<int>(utf8.text.size()), "interchange.xml",
                      "UTF-8", ParseOptions()));
    if (!doc) {
        if (problems.empty()) {
            problems.push_back({0, "not a well-formed XML document"});
        }
        return problems;
    }
    const std::unique_ptr<xmlSchemaValidCtxt, ValidCtxtFree> valid(
        xmlSchemaNewValidCtxt(compiled_->schema));
    if (!valid) {
        problems.push_back({0, "out of memory"});
        return problems;
    }
    xmlSchemaSetValidStructuredErrors(valid.get(), Collect, &problems);
    if (xmlSchemaValidateDoc(valid.get(), doc.get()) != 0 && problems.empty()) {
        problems.push_back({0, "the document does not follow the schema"});
    }
    return problems;
}

std::string Describe(const Problem& problem) {
    if (problem.line <= 0) {
        return problem.message;
    }
    return "line " + std::to_string(problem.line) + ": " + problem.message;
}

}  // namespace kavschema
