/*
 * Turns an interchange document into one HTML page of depreciation schedules while the schema
 * check is still reading it. The check drives ReportWriter through Block, FormBegin and FormEnd;
 * the FormView of the current form decides which leaves become cells and how a line's Figures are
 * worked out, and those Figures are summed for the form's totals. Finished text gathers in a
 * buffer that goes to a sink in pieces, and the entry points differ in that sink: a string, an
 * output file or a stream. Finish may run only after the check has succeeded. Pieces can reach the
 * sink before a later part of the document is refused, so the string is cleared and the file
 * abandoned on failure, while a stream keeps what it was given.
 */
#include "kavreport/report.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <vector>

#include "kavschema/schema.h"
#include "platform/files.h"
#include "platform/text.h"
#include "schedules/schedules.h"
#include "xmlout/form_tags.h"

namespace kavreport {

// Puts a comma wherever the number of digits still to come is a multiple of three: for 1234567
// that is before index 1 (six left) and index 4 (three left), giving 1,234,567. The i > 0 test
// keeps 123456 from starting with a comma. The minus is set apart first so that it is not counted
// as a digit: -1000 gives -1,000.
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

// ---- a line as read ----

using Leaves = std::map<std::string, std::string, std::less<>>;  // leaf tag -> UTF-8 text

struct Line {
    std::string number;  // the line attribute
    Leaves leaves;
};

// Copies the leaves into a map of its own, so a line can be looked up by tag in any order. If a
// tag came twice, the later text would stay.
Leaves LeavesOf(const kavschema::LeafBlock& block) {
    Leaves leaves;
    for (const auto& [tag, text] : *block.leaves) {
        leaves[tag] = text;
    }
    return leaves;
}

// ---- figures ----

// The figure of an amount leaf: the schema admits at most 12 digits with an optional minus.
std::int64_t Integer(std::string_view text) {
    // The initial 0 is the answer when the text does not begin with a number, because from_chars
    // then leaves value alone. Reading stops at the first character that is not a digit.
    std::int64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// A leaf that is absent and one that is present but empty both count as 0, so the sums need no
// special case for figures left blank.
std::int64_t Yen(const Leaves& leaves, const std::string& tag) {
    const auto it = leaves.find(tag);
    if (it == leaves.end() || it->second.empty()) {
        return 0;
    }
    return Integer(it->second);
}

// An absent leaf reads as empty text, which the cell code takes as nothing to show.
std::string Leaf(const Leaves& leaves, const std::string& tag) {
    const auto it = leaves.find(tag);
    return it != leaves.end() ? it->second : std::string();
}

// The figures of one line that the totals add up.
struct Figures {
    std::int64_t cost = 0;
    // For the two forms with special depreciation this is the ordinary limit plus that
    // depreciation, not the ordinary limit alone.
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
    // At most one of the two differences is set: limit 100000 and booked 120000 give an excess of
    // 20000, limit 100000 and booked 70000 a shortfall of 30000, and equal figures leave both at
    // 0.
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
    // The order matters, since CellText reads by position: kEraDate needs three or four codes,
    // kSpan needs six, kAmount uses the first one, and kPlain tries them in turn. kNumber and
    // kFigure read no leaf and leave the list empty.
    std::vector<const char*> codes;  // leaf tag suffixes
    // For a kFigure column the role also picks the figure: "excess" shows the excess and any other
    // role the shortfall. It is written into the attribute unescaped, so it must stay a plain
    // word.
    const char* role = "";           // data-col of the cell: the figure it shows
};

struct FormView {
    schedules::Schedule schedule;
    const char* title;
    std::vector<Column> columns;
    // Works out the Figures of a line from its leaves. Totals and the excess marking rest on this
    // function, not on the text of the cells, so its codes must be kept in step with the columns.
    Figures (*figures)(const Leaves&, const char* prefix);
    bool has_limit = true;    // (七) has no limit, booked amount, shortfall or excess
    std::string prefix = {};  // of the line's leaf tags: the writer's line element and "_"
};

// The form element and the tax form's number of a view's schedule.
const schedules::ScheduleInfo& InfoOf(const FormView& view) {
    return schedules::kSchedules[schedules::IndexOf(view.schedule)];
}

// Builds the full leaf tag: a prefix "X_" and the code "0700" give "X_0700".
std::string P(std::string_view prefix, const char* code) {
    return std::string(prefix) + code;
}

// The limit is the sum of two leaves that the table shows in separate columns, so the limit total
// is larger than the sum of the "limit" cells whenever a line has special depreciation. With
// 100000 in 3000, 30000 in 3220 and 130000 booked, there is neither shortfall nor excess.
Figures TeigakuFigures(const Leaves& l, const char* p) {
    // What may be written off: the ordinary limit and the special depreciation taken.
    return Compared(Yen(l, P(p, "0700")), Yen(l, P(p, "3000")) + Yen(l, P(p, "3220")),
                    Yen(l, P(p, "1400")));
}
// Same rule as the straight-line form but with other codes. A code has meaning only within its
// form: 3000 is the ordinary limit there and the revised rate here.
Figures TeirituFigures(const Leaves& l, const char* p) {
    return Compared(Yen(l, P(p, "0700")), Yen(l, P(p, "3300")) + Yen(l, P(p, "3620")),
                    Yen(l, P(p, "1400")));
}
// This form carries its own shortfall and excess leaves, so they are taken as written instead of
// being worked out from limit and booked amount.
Figures KintouFigures(const Leaves& l, const char* p) {
    return {Yen(l, P(p, "0300")), Yen(l, P(p, "0600")), Yen(l, P(p, "0700")), Yen(l, P(p, "0800")),
            Yen(l, P(p, "0900"))};
}
// Only the cost is known. The excess stays 0, so a row of this form is never marked.
Figures ShougakuFigures(const Leaves& l, const char* p) {
    return {Yen(l, P(p, "0500")), 0, 0, 0, 0};
}
// Serves the earlier periods' lines and also the current period's row, whose leaves CurrentRow
// first renames to these codes.
Figures IkkatuFigures(const Leaves& l, const char* p) {
    return Compared(Yen(l, P(p, "0200")), Yen(l, P(p, "0400")), Yen(l, P(p, "0500")));
}

// Shared by the straight-line and declining forms, which lay out these first leaves alike. A
// change here alters both tables.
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

// Takes the first list by value and extends that copy, so kLineHead itself is not changed and can
// start more than one form.
std::vector<Column> Join(std::vector<Column> a, const std::vector<Column>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Column> kShortExcess = {
    {"償却不足額", Kind::kFigure, {}, "shortfall"},
    {"償却超過額", Kind::kFigure, {}, "excess"},
};

const std::vector<FormView>& Views() {
    // Built once, at the first call, and constant from then on. ReportWriter keeps a pointer to an
    // element, which stays valid because the vector never grows or moves afterwards.
    static const std::vector<FormView> views = [] {
        std::vector<FormView> made = {
            {schedules::Schedule::kStraightLine,
             "旧定額法又は定額法による減価償却資産の償却額の計算に関する明細書",
             Join(Join(kLineHead, {{"償却率", Kind::kPlain, {"2000", "2600"}},
                                   {"普通償却限度額", Kind::kAmount, {"3000"}, "limit"},
                                   {"特別償却額", Kind::kAmount, {"3220"}, "extra"}}),
                  kShortExcess),
             TeigakuFigures},
            {schedules::Schedule::kDeclining,
             "旧定率法又は定率法による減価償却資産の償却額の計算に関する明細書",
             Join(Join(kLineHead, {{"償却率", Kind::kPlain, {"2000", "2500"}},
                                   {"保証率", Kind::kPlain, {"2700"}},
                                   {"改定償却率", Kind::kPlain, {"3000"}},
                                   {"普通償却限度額", Kind::kAmount, {"3300"}, "limit"},
                                   {"特別償却額", Kind::kAmount, {"3620"}, "extra"}}),
                  kShortExcess),
             TeirituFigures},
            {schedules::Schedule::kDeferred,
             "繰延資産の償却額の計算に関する明細書",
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
            {schedules::Schedule::kSmallAmount,
             "少額減価償却資産の取得価額の損金算入の特例に関する明細書",
             {{"行", Kind::kNumber, {}},
              {"種類", Kind::kText, {"0110"}},
              {"構造・細目", Kind::kText, {"0120", "0130"}},
              {"名称", Kind::kText, {"0210", "0220", "0230"}},
              {"取得年月", Kind::kEraDate, {"0410", "0420", "0430"}},
              {"取得価額", Kind::kAmount, {"0500"}, "cost"},
              {"差引改定取得価額", Kind::kAmount, {"0700"}}},
             ShougakuFigures,
             false},
            {schedules::Schedule::kLumpSum,
             "一括償却資産の損金算入に関する明細書",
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
        // The leaf tags of a line are its line element's name and the column code.
        const std::vector<xmlout::FormTags> forms = xmlout::DocumentForms();
        // The loop variable must be a reference, or the prefix would be set on a copy. The tags
        // are looked up by schedule and not by position in the list above, so the views may stand
        // in any order.
        for (FormView& view : made) {
            view.prefix = std::string(forms.at(schedules::IndexOf(view.schedule)).line) + "_";
        }
        return made;
    }();
    return views;
}

// ---- HTML ----

void Escaped(std::string& out, std::string_view text) {
    // The single quote is left as it is, so attribute values built with this must stand in double
    // quotes. Working byte by byte does not harm UTF-8 text, as the bytes of a multi-byte
    // character never equal these ASCII marks.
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
    // An empty leaf stays blank instead of turning into 0, so a reader can tell a blank from a
    // written zero.
    return text.empty() ? std::string() : Grouped(Integer(text));
}

// yyyymmdd -> yyyy年mm月dd日
std::string DateText(const std::string& d) {
    // The size is in bytes: 20240401 becomes 2024年04月01日, while text of another length, empty
    // included, is shown as it came.
    return d.size() == 8 ? d.substr(0, 4) + "年" + d.substr(4, 2) + "月" + d.substr(6, 2) + "日"
                         : d;
}

std::string EraDate(const std::string& era, const std::string& y, const std::string& m,
                    const std::string& d) {
    // Without year and month only the era is returned, which is empty when the era is empty too;
    // kSpan relies on that to recognise a blank end. A day on its own is dropped. Otherwise 令和, 6,
    // 4 and no day give 令和6年4月.
    if (y.empty() && m.empty()) {
        return era;
    }
    std::string out = era + y + "年" + m + "月";
    if (!d.empty()) {
        out += d + "日";
    }
    return out;
}

// Returns raw text; Row does the escaping, so no markup may be added here.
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
            // Columns with three codes have no day, and asking for a fourth would read past the
            // end of the list.
            return EraDate(leaf(0), leaf(1), leaf(2), column.codes.size() > 3 ? leaf(3) : "");
        case Kind::kSpan: {
            const std::string from = EraDate("", leaf(0), leaf(1), leaf(2));
            const std::string to = EraDate("", leaf(3), leaf(4), leaf(5));
            // The cell is blank only when both ends are blank. With one end given the mark stays,
            // so it is still clear which end is missing.
            return from.empty() && to.empty() ? std::string() : from + "～" + to;
        }
        case Kind::kAmount:
            return AmountText(leaf(0));
        case Kind::kPlain:
            // The order of the codes is the order of preference: for {"2000", "2600"} the second
            // shows only if the first is empty.
            for (std::size_t i = 0; i < column.codes.size(); ++i) {
                if (!leaf(i).empty()) {
                    return leaf(i);
                }
            }
            return "";
        case Kind::kFigure: {
            const std::int64_t v =
                std::string_view(column.role) == "excess" ? f.excess : f.shortfall;
            // A zero is left blank here so that real differences stand out among the rows; Totals
            // prints it as 0.
            return v != 0 ? Grouped(v) : std::string();
        }
    }
    // Every Kind returns above, so only a value outside the enumeration would get here.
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

// Appends to whichever text it is given: the page itself, or the rows held back for a page whose
// number is not yet known. The Figures must be those of the same line, as they decide both the
// figure cells and the marking.
void Row(std::string& out, const FormView& view, const Line& line, const Figures& f,
         const char* row_class) {
    out += "<tr class=\"";
    out += row_class;
    // Tests for any value but zero, since the deferred-asset form takes its excess straight from
    // the document and not from a comparison.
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
        // The mark is appended after the escaped number because it is markup and must not pass
        // through Escaped.
        if (column.kind == Kind::kNumber && f.excess != 0) {
            out += "<span class=\"mark\" title=\"償却超過\">超過</span>";
        }
        out += "</td>";
    }
    out += "</tr>\n";
}

void Totals(std::string& out, const FormView& view, const Figures& sum) {
    out += "<table class=\"totals\"><caption>";
    Escaped(out, InfoOf(view).table);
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
        // A form without a limit has a meaningful total for the cost only. The other cells show a
        // dash and carry no data-total, so that the zeros in the sum are not read as real totals.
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

// Writes the page while the check reads the document: the head once the company is known, each
// form's sheets as their lines come, the totals at the end of a form. Memory is the piece of the
// page not yet handed to the sink and, on the paged forms, the at most five lines of a page whose
// number comes after them.
class ReportWriter : public kavschema::DocumentVisitor {
public:
    // Takes the page piece by piece; answers false when it cannot take more.
    using Sink = std::function<bool(std::string_view)>;
    // The view handed to the sink points into the writer's buffer, which is cleared right after
    // the call, so a sink must use or copy it at once.
    explicit ReportWriter(Sink sink) : sink_(std::move(sink)) {}

    // Sorts blocks by where they stand: BASIC at depth 1 gives the company and period, and within
    // a known form a block with a line attribute is a row, one with only a page attribute ends a
    // page, and one with neither is the current period's row. The line test comes first, so a
    // block with both counts as a row. The answer turns false once the sink has refused a piece.
    bool Block(const kavschema::LeafBlock& block) override {
        if (block.depth == 1) {
            if (block.name == "BASIC") {
                const Leaves basic = LeavesOf(block);
                company_ = Leaf(basic, "KOMONSAKINAME");
                from_ = Leaf(basic, "JIGYOUNENDOFROM");
                to_ = Leaf(basic, "JIGYOUNENDOTO");
                // The head needs the company name, so it is written as soon as that is known; it
                // cannot be changed afterwards.
                Head();
            }
        } else if (view_ != nullptr) {
            if (!block.line.empty()) {
                LineRow(Line{std::string(block.line), LeavesOf(block)});
            } else if (!block.page.empty()) {
                PageEnd(block);
            } else {
                CurrentRow(LeavesOf(block));
            }
        }
        return Flush(false);
    }

    bool FormBegin(std::string_view form) override {
        // Opens the page if no BASIC block came before, as the section must follow the head. After
        // an earlier call this does nothing.
        Head();
        view_ = nullptr;
        for (const FormView& view : Views()) {
            if (form == InfoOf(view).form) {
                view_ = &view;
            }
        }
        if (view_ == nullptr) {
            return true;  // no such form: the schema refuses it
        }
        paged_ = false;
        for (const xmlout::FormTags& tags : xmlout::DocumentForms()) {
            if (form == tags.form) {
                // A form is paged when its tags name a page element. This decides whether rows are
                // held back until that element comes or written out at once.
                paged_ = tags.page != nullptr;
            }
        }
        any_form_ = true;
        // All state of the previous form is reset here. A sum or held row left over would show up
        // in the next form.
        sum_ = Figures{};
        rows_.clear();
        rows_count_ = 0;
        sheets_ = 0;
        sheet_open_ = false;
        table_open_ = false;
        out_ += "<section class=\"form\" id=\"";
        out_ += InfoOf(*view_).form;
        out_ += "\">\n";
        return Flush(false);
    }

    bool FormEnd() override {
        if (view_ == nullptr) {
            return true;
        }
        if (paged_) {
            // Lines after the last page, or a form without pages: a last sheet without a number.
            if (rows_count_ > 0 || sheets_ == 0) {
                // With pages, the totals belong on the last sheet. If five lines and their page
                // element came and two more lines followed, those two get a sheet without a number
                // and the totals go there. If the last page element ended the form, its sheet is
                // still open and takes the totals itself.
                CloseSheet();
                SheetStart("");
                out_ += rows_;
                out_ += "</tbody>\n</table>\n";
            }
        } else {
            // A form with no line at all still gets its heading and an empty table, which the tags
            // below then close.
            if (!table_open_) {
                SheetStart("");
            }
            out_ += "</tbody>\n</table>\n";
        }
        Totals(out_, *view_, sum_);
        // Closes the last sheet, which each path above leaves open, and then the section.
        out_ += "</div>\n</section>\n";
        sheet_open_ = false;
        // Blocks that come between forms are ignored while this is null.
        view_ = nullptr;
        return Flush(false);
    }

    // Ends the page; false when the sink could not take all of it.
    bool Finish() {
        // Covers a document with neither a BASIC block nor a form, which still becomes a whole
        // page.
        Head();
        if (!any_form_) {
            out_ += "<p class=\"empty\">この事業年度に記載する明細はありません。</p>\n";
        }
        out_ += "</body>\n</html>\n";
        return Flush(true);
    }

private:
    // A threshold, not a ceiling: it is tested after a block or form event has been added, so a
    // piece can be somewhat larger.
    static constexpr std::size_t kFlushBytes = 64 * 1024;
    static constexpr std::size_t kPageLines = 5;

    // A refusal is remembered, so the sink is not called again and every later answer is false.
    // The buffer is emptied even then, which keeps it from growing while the check winds down.
    bool Flush(bool all) {
        if (failed_) {
            return false;
        }
        if (all || out_.size() >= kFlushBytes) {
            failed_ = !sink_(out_);
            out_.clear();
        }
        return !failed_;
    }

    std::string Period() const { return DateText(from_) + "～" + DateText(to_); }

    void Head() {
        if (head_) {
            return;
        }
        head_ = true;
        out_ += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"UTF-8\">\n<title>";
        Escaped(out_, "減価償却明細書 " + company_);
        out_ += "</title>\n<style>";
        out_ += kStyle;
        out_ += "</style>\n</head>\n<body>\n<h1>";
        Escaped(out_, company_);
        out_ += "</h1>\n<p class=\"period\">事業年度 ";
        Escaped(out_, Period());
        out_ += "</p>\n";
    }

    // Each page of the form is a sheet of its own, headed like the printed form.
    void SheetStart(const std::string& page) {
        // Leaves the div, the table and its body open. The caller adds the rows and closes the
        // table; the div is closed by CloseSheet or, for the last sheet, by FormEnd.
        out_ += "<div class=\"sheet\">\n<h2>";
        Escaped(out_, InfoOf(*view_).table);
        out_ += " <span class=\"title\">";
        Escaped(out_, view_->title);
        out_ += "</span>";
        if (!page.empty()) {
            out_ += " <span class=\"page\">第";
            Escaped(out_, page);
            out_ += "頁</span>";
        }
        out_ += "</h2>\n<p class=\"who\">";
        Escaped(out_, company_);
        out_ += "　事業年度 ";
        Escaped(out_, Period());
        out_ += "</p>\n<table class=\"lines\">\n";
        TableHead(out_, *view_);
        out_ += "<tbody>\n";
        // Read for forms without pages, where all rows share one table: the first row opens it and
        // later ones find it open.
        table_open_ = true;
    }

    // A sheet shown whole but for its end, which waits to learn whether the totals follow.
    void CloseSheet() {
        // The flag is set by PageEnd alone, so this does nothing for a form without pages.
        if (sheet_open_) {
            out_ += "</div>\n";
            sheet_open_ = false;
        }
    }

    void LineRow(const Line& line) {
        const Figures f = view_->figures(line.leaves, view_->prefix.c_str());
        // Added before the page limit is looked at, so the totals count every line read.
        Add(sum_, f);
        if (!paged_) {
            if (!table_open_) {
                SheetStart("");
            }
            Row(out_, *view_, line, f, "line");
            return;
        }
        // Another line has come, so the previous sheet was not the last one and can be closed
        // without totals.
        CloseSheet();
        // More lines than a page holds break the schema: the page is not kept.
        if (rows_count_ < kPageLines) {
            // Held in rows_ because the sheet's heading comes first and shows a page number that
            // is known only from the page element after the lines.
            Row(rows_, *view_, line, f, "line");
            ++rows_count_;
        }
    }

    // The page element after its lines: the sheet of those lines, with its number and remarks.
    void PageEnd(const kavschema::LeafBlock& block) {
        if (!paged_) {
            return;  // the schema refuses it
        }
        // Needed when two page elements follow each other with no line between them, as LineRow
        // has then not closed the earlier sheet.
        CloseSheet();
        SheetStart(std::string(block.page));
        out_ += rows_;
        out_ += "</tbody>\n</table>\n";
        const Leaves page_leaves = LeavesOf(block);
        // The outer loop runs over the endings so that the UP remark comes before the DW one,
        // whatever order the map holds the tags in. Only the ending is compared, so the rest of
        // the tag may differ by form.
        for (const char* key : {"_BIKOU_UP", "_BIKOU_DW"}) {
            for (const auto& [tag, text] : page_leaves) {
                if (tag.ends_with(key) && !text.empty()) {
                    out_ += "<p class=\"remark\">摘要: ";
                    Escaped(out_, text);
                    out_ += "</p>\n";
                }
            }
        }
        rows_.clear();
        rows_count_ = 0;
        // A count above zero tells FormEnd that the form already has a sheet to carry the totals.
        ++sheets_;
        // The div stays open on purpose: the next line or page closes it, or FormEnd puts the
        // totals inside it.
        sheet_open_ = true;
    }

    // The lump-sum assets of this period, after the earlier periods' lines.
    void CurrentRow(const Leaves& totals) {
        if (paged_) {
            return;  // the schema refuses it
        }
        Leaves touki;
        for (const auto& [tag, text] : totals) {
            // Swaps whatever stands before the last four characters for the prefix of ordinary
            // lines: a tag ending in 0500 becomes the prefix and "0500". The same columns and
            // figures function can then serve this row. A tag shorter than four characters is used
            // whole, as substr must not start before the beginning.
            touki[P(view_->prefix, tag.substr(tag.size() < 4 ? 0 : tag.size() - 4).c_str())] = text;
        }
        // The label takes the place of a line number, so it appears in the number column and in
        // data-line.
        const Line line{"当期", touki};
        const Figures f = view_->figures(touki, view_->prefix.c_str());
        Add(sum_, f);
        if (!table_open_) {
            SheetStart("");
        }
        Row(out_, *view_, line, f, "line current");
    }

    Sink sink_;
    std::string out_;
    bool failed_ = false;
    bool head_ = false;
    bool any_form_ = false;
    std::string company_;
    std::string from_;
    std::string to_;
    // The form being read.
    const FormView* view_ = nullptr;
    bool paged_ = false;
    Figures sum_;
    std::string rows_;  // paged: the rows of the page whose element has not come yet
    std::size_t rows_count_ = 0;
    // Page elements seen so far in the current form.
    std::size_t sheets_ = 0;
    bool sheet_open_ = false;
    bool table_open_ = false;
};

// A failed check may list no problem, so the list is tested before front is called and a general
// sentence stands in.
std::string FirstProblem(const kavschema::CheckResult& result) {
    if (!result.problems.empty()) {
        return kavschema::Describe(result.problems.front());
    }
    return "the document does not follow the schema";
}

}  // namespace

// Builds a schema for this one call. A caller with many documents can build one itself and pass it
// to the other overload.
Report MakeReport(std::string_view cp932) {
    const kavschema::InterchangeSchema schema;
    return MakeReport(cp932, schema);
}

Report MakeReport(std::string_view cp932, const kavschema::InterchangeSchema& schema) {
    Report report;
    try {
        ReportWriter writer([&report](std::string_view piece) {
            // Appending to the string has no refusal of its own; running out of memory arrives as
            // bad_alloc and is caught below.
            report.html.append(piece);
            return true;
        });
        kavschema::TextSource source(cp932);
        const kavschema::CheckResult checked = schema.Check(source, &writer);
        // The order matters: Finish adds the closing tags, and a document that failed the check
        // must not be given the look of a complete page.
        if (!checked.ok()) {
            report.error = FirstProblem(checked);
        } else if (!writer.Finish()) {
            report.error = "the page could not be made";
        } else {
            report.ok = true;
        }
    } catch (const std::bad_alloc&) {
        report.error = "out of memory";
    }
    if (!report.ok) {
        // The string may hold a partial page by now. It is emptied so that html has content only
        // together with ok, and its memory is offered back, which matters most after bad_alloc.
        report.html.clear();
        report.html.shrink_to_fit();
    }
    return report;
}

namespace {

platform::FileResult Failed(const std::string& xml_path, const std::string& why,
                            bool no_memory = false) {
    // The kind of error decides the exit status of the command-line tool, so lack of memory is
    // kept apart from all other reasons. The path is converted because messages are in UTF-8.
    return platform::FileResult::Error(
        no_memory ? platform::FileError::NoMemory : platform::FileError::Other,
        platform::NativeToUtf8(xml_path) + ": " + why);
}

platform::FileResult NoReport(const std::string& xml_path, const kavschema::CheckResult& checked) {
    return Failed(xml_path, FirstProblem(checked), checked.out_of_memory);
}

}  // namespace

platform::FileResult WriteReportFile(const std::string& xml_path, const std::string& html_path) {
    try {
        kavschema::FileSource source(xml_path);
        // Tested before the output is opened, so an input that cannot be read leaves the report's
        // destination untouched.
        if (!source.refusal().empty()) {
            return Failed(xml_path, source.refusal());
        }
        platform::OutputFile out;
        if (platform::FileResult opened = out.Open(html_path); !opened) {
            return opened;
        }
        const kavschema::InterchangeSchema schema;
        // The lambda refers to out, which is declared before the writer and so outlives it.
        ReportWriter writer([&out](std::string_view piece) { return out.Write(piece); });
        const kavschema::CheckResult checked = schema.Check(source, &writer);
        if (!checked.ok() || !writer.Finish()) {
            // Fetched before Abandon so that the reason is in hand when the output is given up. If
            // it holds no error, the document was at fault and the check's first problem is
            // reported; otherwise the write error is the cause, even though the check also ended
            // early.
            const platform::FileResult write_error = out.write_error();
            out.Abandon();
            return write_error ? NoReport(xml_path, checked) : write_error;
        }
        // The report counts as written only if this succeeds, so its result is returned as it is.
        return out.Commit();
    } catch (const std::bad_alloc&) {
        return Failed(xml_path, "out of memory", true);
    }
}

platform::FileResult CheckReportable(const std::string& xml_path) {
    try {
        kavschema::FileSource source(xml_path);
        if (!source.refusal().empty()) {
            return Failed(xml_path, source.refusal());
        }
        const kavschema::InterchangeSchema schema;
        // Runs without a visitor, so the whole document is judged and no page text is made.
        const kavschema::CheckResult checked = schema.Check(source);
        return checked.ok() ? platform::FileResult::Ok() : NoReport(xml_path, checked);
    } catch (const std::bad_alloc&) {
        return Failed(xml_path, "out of memory", true);
    }
}

// Does not flush the stream; the caller must do that and test it to learn whether the last bytes
// got through.
platform::FileResult WriteReport(const std::string& xml_path, std::ostream& out) {
    try {
        kavschema::FileSource source(xml_path);
        if (!source.refusal().empty()) {
            return Failed(xml_path, source.refusal());
        }
        const kavschema::InterchangeSchema schema;
        ReportWriter writer([&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            // The stream's state after the write tells the writer whether to go on; once it is
            // false, Flush sends nothing more.
            return static_cast<bool>(out);
        });
        const kavschema::CheckResult checked = schema.Check(source, &writer);
        if (!checked.ok() || !writer.Finish()) {
            // If the check passed, Finish must have failed, and if the check was stopped, the
            // writer had answered false; both mean the stream took no more. Anything else is a
            // problem in the document.
            return checked.ok() || checked.stopped
                       ? Failed(xml_path, "the report could not be written out")
                       : NoReport(xml_path, checked);
        }
        return platform::FileResult::Ok();
    } catch (const std::bad_alloc&) {
        return Failed(xml_path, "out of memory", true);
    }
}

}  // namespace kavreport
