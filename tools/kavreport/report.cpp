#include "kavreport/report.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "kavschema/schema.h"
#include "platform/files.h"

namespace kavreport {

std::string Grouped(std::int64_t v) {
    const std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out = v < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

namespace {

// ---- the document as read ----

using Leaves = std::map<std::string, std::string, std::less<>>;  // leaf tag -> UTF-8 text

struct Line {
    std::string number;  // the line attribute
    Leaves leaves;
};

// The lines of one page of a form (forms without pages have one group and no page leaves).
struct Group {
    std::vector<Line> lines;
    std::string page;  // the Page attribute; empty for a form without pages
    Leaves page_leaves;
};

struct Form {
    std::vector<Group> groups;
    std::optional<Leaves> totals;  // the lump-sum totals block
};

struct Document {
    std::string company;
    std::string period_from;
    std::string period_to;
    std::map<std::string, Form, std::less<>> forms;  // by form element
};

std::string Str(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string Content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = Str(text);
    xmlFree(text);
    return out;
}

std::string Attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = Str(value);
    xmlFree(value);
    return out;
}

std::vector<const xmlNode*> Elements(const xmlNode* node) {
    std::vector<const xmlNode*> out;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            out.push_back(child);
        }
    }
    return out;
}

Leaves LeavesOf(const xmlNode* node) {
    Leaves leaves;
    for (const xmlNode* leaf : Elements(node)) {
        leaves[Str(leaf->name)] = Content(leaf);
    }
    return leaves;
}

// Reads a document that follows the schema: the structure is known, only the contents vary.
Document Read(const xmlDoc* doc) {
    Document out;
    for (const xmlNode* block : Elements(xmlDocGetRootElement(doc))) {
        const std::string name = Str(block->name);
        if (name == "BASIC") {
            const Leaves basic = LeavesOf(block);
            out.company = basic.at("KOMONSAKINAME");
            out.period_from = basic.at("JIGYOUNENDOFROM");
            out.period_to = basic.at("JIGYOUNENDOTO");
        } else if (name == "DATA") {
            for (const xmlNode* form_node : Elements(block)) {
                Form& form = out.forms[Str(form_node->name)];
                form.groups.emplace_back();
                for (const xmlNode* child : Elements(form_node)) {
                    if (xmlHasProp(child, reinterpret_cast<const xmlChar*>("line"))) {
                        form.groups.back().lines.push_back(
                            {Attribute(child, "line"), LeavesOf(child)});
                    } else if (xmlHasProp(child, reinterpret_cast<const xmlChar*>("Page"))) {
                        form.groups.back().page = Attribute(child, "Page");
                        form.groups.back().page_leaves = LeavesOf(child);
                        form.groups.emplace_back();
                    } else {
                        form.totals = LeavesOf(child);
                    }
                }
                if (form.groups.size() > 1 && form.groups.back().lines.empty()) {
                    form.groups.pop_back();
                }
            }
        }
    }
    return out;
}

// ---- figures ----

// The figure of an amount leaf: the schema admits at most 12 digits with an optional minus.
std::int64_t Integer(std::string_view text) {
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::int64_t Yen(const Leaves& leaves, const std::string& tag) {
    const auto it = leaves.find(tag);
    if (it == leaves.end() || it->second.empty()) {
        return 0;
    }
    return Integer(it->second);
}

std::string Leaf(const Leaves& leaves, const std::string& tag) {
    const auto it = leaves.find(tag);
    return it != leaves.end() ? it->second : std::string();
}

// The figures of one line that the totals add up.
struct Figures {
    std::int64_t cost = 0;
    std::int64_t limit = 0;
    std::int64_t booked = 0;
    std::int64_t shortfall = 0;
    std::int64_t excess = 0;
};

void Add(Figures& sum, const Figures& f) {
    sum.cost += f.cost;
    sum.limit += f.limit;
    sum.booked += f.booked;
    sum.shortfall += f.shortfall;
    sum.excess += f.excess;
}

// Shortfall and excess of booked against what may be written off.
Figures Compared(std::int64_t cost, std::int64_t limit, std::int64_t booked) {
    Figures f{cost, limit, booked, 0, 0};
    if (limit > booked) {
        f.shortfall = limit - booked;
    } else {
        f.excess = booked - limit;
    }
    return f;
}

// ---- the forms as shown ----

enum class Kind {
    kNumber,   // the line number
    kText,     // the texts of the codes, joined
    kEraDate,  // era name, year, month (and day) codes
    kSpan,     // lump-sum period: from year, month, day, to year, month, day codes
    kAmount,   // a figure of yen
    kPlain,    // a count or rate, as written (the first non-empty of the codes)
    kFigure,   // one of the line's Figures (shortfall, excess)
};

struct Column {
    const char* heading;
    Kind kind;
    std::vector<const char*> codes;  // leaf tag suffixes
    const char* role = "";           // data-col of the cell: the figure it shows
};

struct FormView {
    const char* element;
    const char* number;  // 別表十六(一)
    const char* title;
    const char* prefix;  // of the leaf tags
    std::vector<Column> columns;
    Figures (*figures)(const Leaves&, const char* prefix);
    bool has_limit = true;  // (七) has no limit, booked amount, shortfall or excess
};

std::string P(const char* prefix, const char* code) {
    return std::string(prefix) + code;
}

Figures TeigakuFigures(const Leaves& l, const char* p) {
    // What may be written off: the ordinary limit and the special depreciation taken.
    return Compared(Yen(l, P(p, "0700")), Yen(l, P(p, "3000")) + Yen(l, P(p, "3220")),
                    Yen(l, P(p, "1400")));
}
Figures TeirituFigures(const Leaves& l, const char* p) {
    return Compared(Yen(l, P(p, "0700")), Yen(l, P(p, "3300")) + Yen(l, P(p, "3620")),
                    Yen(l, P(p, "1400")));
}
Figures KintouFigures(const Leaves& l, const char* p) {
    return {Yen(l, P(p, "0300")), Yen(l, P(p, "0600")), Yen(l, P(p, "0700")), Yen(l, P(p, "0800")),
            Yen(l, P(p, "0900"))};
}
Figures ShougakuFigures(const Leaves& l, const char* p) {
    return {Yen(l, P(p, "0500")), 0, 0, 0, 0};
}
Figures IkkatuFigures(const Leaves& l, const char* p) {
    return Compared(Yen(l, P(p, "0200")), Yen(l, P(p, "0400")), Yen(l, P(p, "0500")));
}

const std::vector<Column> kLineHead = {
    {"行", Kind::kNumber, {}},
    {"種類", Kind::kText, {"0100"}},
    {"構造・細目", Kind::kText, {"0200", "0300"}},
    {"取得年月日", Kind::kEraDate, {"0410", "0420", "0430", "0440"}},
    {"事業の用に供した年月", Kind::kEraDate, {"0510", "0520", "0530"}},
    {"耐用年数", Kind::kPlain, {"0600"}},
    {"取得価額", Kind::kAmount, {"0700"}, "cost"},
    {"期末帳簿記載金額", Kind::kAmount, {"1000"}},
    {"当期償却額", Kind::kAmount, {"1400"}, "booked"},
};

std::vector<Column> Join(std::vector<Column> a, const std::vector<Column>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Column> kShortExcess = {
    {"償却不足額", Kind::kFigure, {}, "shortfall"},
    {"償却超過額", Kind::kFigure, {}, "excess"},
};

const std::vector<FormView>& Views() {
    static const std::vector<FormView> views = {
        {"VDK160119", "別表十六(一)",
         "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書", "TEIGAKU_MEISAI_19_",
         Join(Join(kLineHead, {{"償却率", Kind::kPlain, {"2000", "2600"}},
                               {"普通償却限度額", Kind::kAmount, {"3000"}, "limit"},
                               {"特別償却額", Kind::kAmount, {"3220"}, "extra"}}),
              kShortExcess),
         TeigakuFigures},
        {"VDK160219", "別表十六(二)",
         "旧定率法又は定率法による減価償却資産の償却額の計算に関する明細書", "TEIRITU_MEISAI_19_",
         Join(Join(kLineHead, {{"償却率", Kind::kPlain, {"2000", "2500"}},
                               {"保証率", Kind::kPlain, {"2700"}},
                               {"改定償却率", Kind::kPlain, {"3000"}},
                               {"普通償却限度額", Kind::kAmount, {"3300"}, "limit"},
                               {"特別償却額", Kind::kAmount, {"3620"}, "extra"}}),
              kShortExcess),
         TeirituFigures},
        {"VDK160619",
         "別表十六(六)",
         "繰延資産の償却額の計算に関する明細書",
         "KINTOUSHOUKYAKU_MEISAI_",
         {{"行", Kind::kNumber, {}},
          {"繰延資産の種類", Kind::kText, {"0110", "0120", "0130"}},
          {"支出した年月", Kind::kEraDate, {"0210", "0220", "0230"}},
          {"支出した金額", Kind::kAmount, {"0300"}, "cost"},
          {"償却期間の月数", Kind::kPlain, {"0400"}},
          {"当期の期間に係る償却期間の月数", Kind::kPlain, {"0500"}},
          {"当期分の普通償却限度額", Kind::kAmount, {"0600"}, "limit"},
          {"当期償却額", Kind::kAmount, {"0700"}, "booked"},
          {"償却不足額", Kind::kFigure, {}, "shortfall"},
          {"償却超過額", Kind::kFigure, {}, "excess"}},
         KintouFigures},
        {"VDK160719",
         "別表十六(七)",
         "少額減価償却資産の取得価額の損金算入の特例に関する明細書",
         "SHOUGAKU_MEISAI_",
         {{"行", Kind::kNumber, {}},
          {"種類", Kind::kText, {"0110"}},
          {"構造・細目", Kind::kText, {"0120", "0130"}},
          {"名称", Kind::kText, {"0210", "0220", "0230"}},
          {"取得年月", Kind::kEraDate, {"0410", "0420", "0430"}},
          {"取得価額", Kind::kAmount, {"0500"}, "cost"},
          {"差引改定取得価額", Kind::kAmount, {"0700"}}},
         ShougakuFigures,
         false},
        {"VDK160819",
         "別表十六(八)",
         "一括償却資産の損金算入に関する明細書",
         "IKKATU_MEISAI_",
         {{"行", Kind::kNumber, {}},
          {"事業年度", Kind::kSpan, {"0110", "0120", "0130", "0140", "0150", "0160"}},
          {"取得価額の合計額", Kind::kAmount, {"0200"}, "cost"},
          {"月数", Kind::kPlain, {"0300"}},
          {"損金算入限度額", Kind::kAmount, {"0400"}, "limit"},
          {"損金経理額", Kind::kAmount, {"0500"}, "booked"},
          {"損金算入不足額", Kind::kFigure, {}, "shortfall"},
          {"損金算入限度超過額", Kind::kFigure, {}, "excess"}},
         IkkatuFigures},
    };
    return views;
}

// ---- HTML ----

void Escaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
}

std::string AmountText(const std::string& text) {
    return text.empty() ? std::string() : Grouped(Integer(text));
}

// yyyymmdd -> yyyy年mm月dd日
std::string DateText(const std::string& d) {
    return d.size() == 8 ? d.substr(0, 4) + "年" + d.substr(4, 2) + "月" + d.substr(6, 2) + "日"
                         : d;
}

std::string EraDate(const std::string& era, const std::string& y, const std::string& m,
                    const std::string& d) {
    if (y.empty() && m.empty()) {
        return era;
    }
    std::string out = era + y + "年" + m + "月";
    if (!d.empty()) {
        out += d + "日";
    }
    return out;
}

std::string CellText(const Column& column, const FormView& view, const Line& line,
                     const Figures& f) {
    const auto leaf = [&](std::size_t i) {
        return Leaf(line.leaves, P(view.prefix, column.codes[i]));
    };
    switch (column.kind) {
        case Kind::kNumber:
            return line.number;
        case Kind::kText: {
            std::string out;
            for (std::size_t i = 0; i < column.codes.size(); ++i) {
                out += leaf(i);
            }
            return out;
        }
        case Kind::kEraDate:
            return EraDate(leaf(0), leaf(1), leaf(2), column.codes.size() > 3 ? leaf(3) : "");
        case Kind::kSpan: {
            const std::string from = EraDate("", leaf(0), leaf(1), leaf(2));
            const std::string to = EraDate("", leaf(3), leaf(4), leaf(5));
            return from.empty() && to.empty() ? std::string() : from + "～" + to;
        }
        case Kind::kAmount:
            return AmountText(leaf(0));
        case Kind::kPlain:
            for (std::size_t i = 0; i < column.codes.size(); ++i) {
                if (!leaf(i).empty()) {
                    return leaf(i);
                }
            }
            return "";
        case Kind::kFigure: {
            const std::int64_t v =
                std::string_view(column.role) == "excess" ? f.excess : f.shortfall;
            return v != 0 ? Grouped(v) : std::string();
        }
    }
    return "";
}

bool Numeric(Kind kind) {
    return kind == Kind::kAmount || kind == Kind::kFigure || kind == Kind::kPlain ||
           kind == Kind::kNumber;
}

void TableHead(std::string& out, const FormView& view) {
    out += "<thead><tr>";
    for (const Column& column : view.columns) {
        out += "<th>";
        Escaped(out, column.heading);
        out += "</th>";
    }
    out += "</tr></thead>\n";
}

void Row(std::string& out, const FormView& view, const Line& line, const Figures& f,
         const char* row_class) {
    out += "<tr class=\"";
    out += row_class;
    if (f.excess != 0) {
        out += " excess";
    }
    out += "\" data-line=\"";
    Escaped(out, line.number);
    out += "\">";
    for (const Column& column : view.columns) {
        out += Numeric(column.kind) ? "<td class=\"num\"" : "<td";
        if (*column.role != '\0') {
            out += " data-col=\"";
            out += column.role;
            out += "\"";
        }
        out += ">";
        Escaped(out, CellText(column, view, line, f));
        if (column.kind == Kind::kNumber && f.excess != 0) {
            out += "<span class=\"mark\" title=\"償却超過\">超過</span>";
        }
        out += "</td>";
    }
    out += "</tr>\n";
}

void Totals(std::string& out, const FormView& view, const Figures& sum) {
    out += "<table class=\"totals\"><caption>";
    Escaped(out, view.number);
    out += " の合計</caption>\n<tr>";
    struct Item {
        const char* heading;
        const char* role;
        std::int64_t value;
    };
    const Item items[] = {{"取得価額", "cost", sum.cost},
                          {"償却限度額", "limit", sum.limit},
                          {"当期償却額", "booked", sum.booked},
                          {"償却不足額", "shortfall", sum.shortfall},
                          {"償却超過額", "excess", sum.excess}};
    for (const Item& item : items) {
        out += "<th>";
        out += item.heading;
        out += "</th>";
    }
    out += "</tr>\n<tr>";
    for (const Item& item : items) {
        const bool shown = view.has_limit || std::string_view(item.role) == "cost";
        out += "<td class=\"num\"";
        if (shown) {
            out += " data-total=\"";
            out += item.role;
            out += "\"";
        }
        out += ">";
        out += shown ? Grouped(item.value) : "―";
        out += "</td>";
    }
    out += "</tr>\n</table>\n";
}

void FormSection(std::string& out, const FormView& view, const Form& form, const Document& doc) {
    out += "<section class=\"form\" id=\"";
    out += view.element;
    out += "\">\n";
    Figures sum;
    for (std::size_t g = 0; g < form.groups.size(); ++g) {
        const Group& group = form.groups[g];
        // Each page of the form is a sheet of its own, headed like the printed form.
        out += "<div class=\"sheet\">\n<h2>";
        Escaped(out, view.number);
        out += " <span class=\"title\">";
        Escaped(out, view.title);
        out += "</span>";
        if (!group.page.empty()) {
            out += " <span class=\"page\">第";
            Escaped(out, group.page);
            out += "頁</span>";
        }
        out += "</h2>\n<p class=\"who\">";
        Escaped(out, doc.company);
        out += "　事業年度 ";
        Escaped(out, DateText(doc.period_from) + "～" + DateText(doc.period_to));
        out += "</p>\n<table class=\"lines\">\n";
        TableHead(out, view);
        out += "<tbody>\n";
        for (const Line& line : group.lines) {
            const Figures f = view.figures(line.leaves, view.prefix);
            Add(sum, f);
            Row(out, view, line, f, "line");
        }
        if (g + 1 == form.groups.size() && form.totals) {
            // The lump-sum assets of this period.
            Leaves touki;
            for (const auto& [tag, text] : *form.totals) {
                touki[P(view.prefix, tag.substr(tag.size() - 4).c_str())] = text;
            }
            const Line line{"当期", touki};
            const Figures f = view.figures(touki, view.prefix);
            Add(sum, f);
            Row(out, view, line, f, "line current");
        }
        out += "</tbody>\n</table>\n";
        for (const char* key : {"_BIKOU_UP", "_BIKOU_DW"}) {
            for (const auto& [tag, text] : group.page_leaves) {
                if (tag.ends_with(key) && !text.empty()) {
                    out += "<p class=\"remark\">摘要: ";
                    Escaped(out, text);
                    out += "</p>\n";
                }
            }
        }
        if (g + 1 == form.groups.size()) {
            Totals(out, view, sum);
        }
        out += "</div>\n";
    }
    out += "</section>\n";
}

constexpr const char* kStyle = R"(
@page { size: A4 landscape; margin: 10mm; }
body { font-family: "IPAGothic", "IPAPGothic", "Noto Sans CJK JP", sans-serif; font-size: 9pt;
       color: #000; margin: 0 4mm; }
h1 { font-size: 14pt; margin: 2mm 0; }
h2 { font-size: 11pt; margin: 3mm 0 1mm; }
h2 .title { font-weight: normal; }
h2 .page { float: right; font-weight: normal; }
p.who { margin: 0 0 2mm; }
table { border-collapse: collapse; width: 100%; }
th, td { border: 0.3mm solid #444; padding: 0.6mm 1.2mm; }
th { background: #e8eef4; font-weight: normal; }
td.num { text-align: right; white-space: nowrap; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
tr.excess td { background: #fde2e2; }
tr.current td { background: #f2f2f2; }
.mark { border: 0.3mm solid #b00; color: #b00; font-size: 7pt; margin-left: 1mm; padding: 0 0.5mm; }
table.totals { width: auto; margin-top: 3mm; }
table.totals caption { text-align: left; font-weight: bold; padding-bottom: 1mm; }
.sheet { break-after: page; }
section.form:last-of-type .sheet:last-child { break-after: auto; }
p.empty { margin-top: 5mm; }
)";

std::string Html(const Document& doc) {
    std::string out;
    out.reserve(256 * 1024);
    out += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>";
    Escaped(out, "減価償却明細書 " + doc.company);
    out += "</title>\n<style>";
    out += kStyle;
    out += "</style>\n</head>\n<body>\n<h1>";
    Escaped(out, doc.company);
    out += "</h1>\n<p class=\"period\">事業年度 ";
    Escaped(out, DateText(doc.period_from) + "～" + DateText(doc.period_to));
    out += "</p>\n";
    bool any = false;
    for (const FormView& view : Views()) {
        const auto it = doc.forms.find(view.element);
        if (it != doc.forms.end()) {
            FormSection(out, view, it->second, doc);
            any = true;
        }
    }
    if (!any) {
        out += "<p class=\"empty\">この事業年度に記載する明細はありません。</p>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

}  // namespace

Report MakeReport(std::string_view cp932) {
    const kavschema::InterchangeSchema schema;
    return MakeReport(cp932, schema);
}

Report MakeReport(std::string_view cp932, const kavschema::InterchangeSchema& schema) {
    Report report;
    const std::vector<kavschema::Problem> problems = schema.Check(cp932);
    if (!problems.empty()) {
        report.error = kavschema::Describe(problems.front());
        return report;
    }
    const std::string utf8 = kavschema::ToUtf8(cp932).text;
    const std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "interchange.xml", "UTF-8",
                      kavschema::ParseOptions()));
    if (!doc) {
        report.error = "not a well-formed XML document";
        return report;
    }
    report.html = Html(Read(doc.get()));
    report.ok = true;
    return report;
}

platform::FileResult WriteReportFile(const std::string& xml_path, const std::string& html_path) {
    const auto bytes = platform::ReadFile(xml_path);
    if (!bytes) {
        return platform::FileResult::Error(platform::FileError::Other,
                                           xml_path + ": cannot be read");
    }
    const Report report = MakeReport(*bytes);
    if (!report.ok) {
        return platform::FileResult::Error(platform::FileError::Other,
                                           xml_path + ": " + report.error);
    }
    platform::OutputFile out;
    if (platform::FileResult opened = out.Open(html_path); !opened) {
        return opened;
    }
    if (!out.Write(report.html)) {
        out.Abandon();
        return platform::FileResult::Error(platform::FileError::Other,
                                           html_path + ": the report could not be written");
    }
    return out.Commit();
}

}  // namespace kavreport
