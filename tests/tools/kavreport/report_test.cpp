// The schedule report of every golden interchange file, read back with libxml2's HTML parser:
// one row per line with the line's figures, a sheet per page of the form, the totals of cost,
// limit, booked depreciation, shortfall and excess worked out here from the XML itself, and
// lines with an excess marked. Then the page's file and one rendering by headless Chromium.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "kavreport/report.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Documents from libxml2 are C allocations that only xmlFreeDoc releases. The finders below return
// raw pointers into such a tree, so a Doc has to outlive every node taken from it.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Null becomes an empty string, so callers can't tell a missing attribute from an empty one.
std::string Str(const xmlChar* text) {
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
std::string Name(const xmlNode* node) {
    return Str(node->name);
}
// Joins the text of the node and everything below it, so a cell with a span inside gives both
// texts together. libxml2 hands over a fresh copy, which has to be freed after out has taken its
// text.
std::string Content(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = Str(text);
    xmlFree(text);
    return out;
}
std::string Attr(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string out = Str(value);
    xmlFree(value);
    return out;
}
// Matches a whole class word: with spaces added at both ends, "line excess" contains " excess ",
// while "underline" does not pass for "line". Only spaces count as separators.
bool HasClass(const xmlNode* node, const std::string& cls) {
    const std::string classes = " " + Attr(node, "class") + " ";
    return classes.find(" " + cls + " ") != std::string::npos;
}

// The elements under node (depth first) that match.
std::vector<const xmlNode*> Find(const xmlNode* node,
                                 const std::function<bool(const xmlNode*)>& match) {
    std::vector<const xmlNode*> out;
    // The walk starts at the children, so node itself is never tested or returned.
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) {
            continue;
        }
        // A match is added before its descendants are searched, which keeps the result in document
        // order. The checks below pair the i-th row with the i-th line and depend on that.
        if (match(child)) {
            out.push_back(child);
        }
        // Searched whether or not child matched, so matches nested inside a match are returned
        // too.
        const auto below = Find(child, match);
        out.insert(out.end(), below.begin(), below.end());
    }
    return out;
}
// At any depth, by exact name. The HTML parser turns tag names to lower case, so pages are asked
// for "td", while the XML names keep their capitals.
std::vector<const xmlNode*> Elements(const xmlNode* node, const std::string& name) {
    return Find(node, [&](const xmlNode* n) { return Name(n) == name; });
}
// One level only, unlike Find. The white space between elements is a text node in libxml2 and is
// left out, so the size is the number of elements.
std::vector<const xmlNode*> Children(const xmlNode* node) {
    std::vector<const xmlNode*> out;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            out.push_back(child);
        }
    }
    return out;
}

// The HTML parser repairs bad markup and still returns a tree, with its messages switched off
// here, so a non-null result says nothing about how well formed the page is. EXPECT is used
// because ASSERT can't return from a function with a result.
Doc ParseHtml(const std::string& html) {
    Doc doc(htmlReadMemory(html.data(), static_cast<int>(html.size()), "report.html", "UTF-8",
                           HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING));
    EXPECT_NE(doc, nullptr);
    return doc;
}

// The bytes are converted first and the parser is told UTF-8, which overrides whatever encoding
// the file's own declaration names. If the conversion fails, the empty text gives no document and
// the EXPECT reports it.
Doc ParseXml(const std::string& cp932) {
    const std::string utf8 = platform::Cp932ToUtf8(cp932).value_or("");
    Doc doc(xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "in.xml", "UTF-8",
                          XML_PARSE_NONET));
    EXPECT_NE(doc, nullptr);
    return doc;
}

// A figure as the report shows it ("1,234,567"), or as the file holds it; empty is 0.
std::int64_t Number(std::string text) {
    // The commas have to go first: std::stoll stops at the first character that is no digit and
    // would read "1,234,567" as 1. Text that doesn't begin with a number throws, which fails the
    // test.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    return text.empty() ? 0 : std::stoll(text);
}

// The leaves of one line element (or totals block) by tag.
std::map<std::string, std::string> Leaves(const xmlNode* node) {
    // If a tag occurs twice, the later leaf replaces the earlier one.
    std::map<std::string, std::string> out;
    for (const xmlNode* leaf : Children(node)) {
        out[Name(leaf)] = Content(leaf);
    }
    return out;
}

// Which leaves of each form are its cost, limit (the ordinary limit and the special
// depreciation taken), booked depreciation and, where the form has them, its shortfall and
// excess; other forms' shortfall and excess are what is booked beyond or below the limit.
struct FormFigures {
    // Both the element's name under DATA and the id of its section in the page.
    const char* form;
    const char* prefix;
    // The codes here and below are the last four characters of a leaf's tag, as LineFigures
    // compares them.
    const char* cost;
    std::vector<const char*> limit;  // empty: the form has no limit
    // May be nullptr only where limit is empty, because LineFigures then returns before it reads
    // this code.
    const char* booked;
    // Set together with excess or not at all: LineFigures tests this one alone and then reads
    // both.
    const char* shortfall = nullptr;
    const char* excess = nullptr;
};
// Kept in the order in which the forms stand in a document, since ExpectReportShows walks this
// table and the page's sections side by side.
const FormFigures kForms[] = {
    {"VDK160119", "TEIGAKU_MEISAI_19_", "0700", {"3000", "3220"}, "1400"},
    {"VDK160219", "TEIRITU_MEISAI_19_", "0700", {"3300", "3620"}, "1400"},
    {"VDK160619", "KINTOUSHOUKYAKU_MEISAI_", "0300", {"0600"}, "0700", "0800", "0900"},
    {"VDK160719", "SHOUGAKU_MEISAI_", "0500", {}, nullptr},
    {"VDK160819", "IKKATU_MEISAI_", "0200", {"0400"}, "0500"},
};

// Holds one line's figures and also the running totals of a form. Everything starts at 0, so a
// form without a limit leaves all but cost at 0.
struct Sums {
    std::int64_t cost = 0, limit = 0, booked = 0, shortfall = 0, excess = 0;
};

// The figures of one line from its leaves, with tags given by the last four digits.
Sums LineFigures(const FormFigures& f, const std::map<std::string, std::string>& leaves) {
    // Finds a leaf by its code: "0700" picks TEIGAKU_MEISAI_19_0700. A leaf that is missing counts
    // as 0, the same as an empty one.
    const auto yen = [&](const char* code) {
        for (const auto& [tag, text] : leaves) {
            // The size test comes first because a shorter tag would make size() - 4 wrap round and
            // compare would throw.
            if (tag.size() >= 4 && tag.compare(tag.size() - 4, 4, code) == 0) {
                return Number(text);
            }
        }
        return std::int64_t{0};
    };
    Sums s;
    s.cost = yen(f.cost);
    if (f.limit.empty()) {
        return s;
    }
    // The parts add up: for VDK160119 the limit is leaf 3000 plus leaf 3220.
    for (const char* code : f.limit) {
        s.limit += yen(code);
    }
    s.booked = yen(f.booked);
    if (f.shortfall != nullptr) {
        s.shortfall = yen(f.shortfall);
        s.excess = yen(f.excess);
    } else {
        // At most one of the two is above 0. With a limit of 534600 and 600000 booked, the
        // shortfall is max(-65400, 0) = 0 and the excess 65400. The template argument is needed
        // because the literal 0 is an int.
        s.shortfall = std::max<std::int64_t>(s.limit - s.booked, 0);
        s.excess = std::max<std::int64_t>(s.booked - s.limit, 0);
    }
    return s;
}

// Goes by the data-col name and not by position, so it doesn't depend on the order of the columns.
// Gives nullptr when the row has no such cell.
const xmlNode* Cell(const xmlNode* row, const std::string& col) {
    for (const xmlNode* td : Elements(row, "td")) {
        if (Attr(td, "data-col") == col) {
            return td;
        }
    }
    return nullptr;
}

// Checks the report of one interchange document against the document itself.
void ExpectReportShows(const std::string& cp932, const std::string& id) {
    SCOPED_TRACE(id);
    const kavreport::Report report = kavreport::MakeReport(cp932);
    // A failed ASSERT leaves only this helper, so a caller's loop still goes on to the next file.
    ASSERT_TRUE(report.ok) << report.error;
    const Doc html = ParseHtml(report.html);
    const Doc xml = ParseXml(cp932);
    ASSERT_TRUE(html && xml);
    const xmlNode* body = xmlDocGetRootElement(html.get());
    const xmlNode* root = xmlDocGetRootElement(xml.get());

    const auto basic = Leaves(Elements(root, "BASIC").at(0));
    ASSERT_EQ(Elements(body, "h1").size(), 1u);
    EXPECT_EQ(Content(Elements(body, "h1")[0]), basic.at("KOMONSAKINAME"));
    // The dates are cut by position as year, month and day, with leading zeros kept: 20050401
    // would read 2005年04月01日.
    const std::string from = basic.at("JIGYOUNENDOFROM");
    const std::string to = basic.at("JIGYOUNENDOTO");
    const std::string period = from.substr(0, 4) + "年" + from.substr(4, 2) + "月" +
                               from.substr(6, 2) + "日～" + to.substr(0, 4) + "年" +
                               to.substr(4, 2) + "月" + to.substr(6, 2) + "日";
    EXPECT_NE(report.html.find("事業年度 " + period), std::string::npos);

    const xmlNode* data = Elements(root, "DATA").at(0);
    const auto sections = Find(body, [](const xmlNode* n) { return HasClass(n, "form"); });
    // One section for each element under DATA, so a form the page left out or showed twice is
    // noticed before the sections are matched up.
    ASSERT_EQ(sections.size(), Children(data).size());
    std::size_t next_section = 0;
    for (const FormFigures& f : kForms) {
        const auto forms = Elements(data, f.form);
        if (forms.empty()) {
            continue;
        }
        SCOPED_TRACE(f.form);
        // Moves on only for forms the document has; those skipped above take no section.
        const xmlNode* section = sections.at(next_section++);
        ASSERT_EQ(Attr(section, "id"), f.form);  // the forms in document order

        // The lines, and the totals block as the last row; a sheet per page element.
        std::vector<std::map<std::string, std::string>> lines;
        std::vector<std::string> numbers;
        std::vector<std::size_t> page_ends;
        for (const xmlNode* child : Children(forms[0])) {
            // An element with a Page attribute closes a page and is no line itself. What is stored
            // is the number of lines so far: 20 lines, a page, 5 lines and a page give {20, 25}.
            if (xmlHasProp(child, reinterpret_cast<const xmlChar*>("Page"))) {
                page_ends.push_back(lines.size());
                continue;
            }
            lines.push_back(Leaves(child));
            // The totals block has no line attribute; its row is expected to carry 当期 instead of a
            // number.
            numbers.push_back(xmlHasProp(child, reinterpret_cast<const xmlChar*>("line"))
                                  ? Attr(child, "line")
                                  : "当期");
        }
        const auto sheets = Find(section, [](const xmlNode* n) { return HasClass(n, "sheet"); });
        // A form without page elements still gets one sheet.
        EXPECT_EQ(sheets.size(), std::max<std::size_t>(page_ends.size(), 1));
        // Bounded by both sizes because the EXPECT above lets the test go on when they differ.
        for (std::size_t p = 0; p < page_ends.size() && p < sheets.size(); ++p) {
            const auto rows = Find(sheets[p], [](const xmlNode* n) { return HasClass(n, "line"); });
            // The counts run on across pages, so the previous one is subtracted: with {20, 25} the
            // second sheet holds 5 rows.
            EXPECT_EQ(rows.size(), page_ends[p] - (p == 0 ? 0 : page_ends[p - 1])) << "page " << p;
        }

        const auto rows = Find(section, [](const xmlNode* n) { return HasClass(n, "line"); });
        // Has to stop here on a mismatch, since the loop uses the same index for rows, lines and
        // numbers.
        ASSERT_EQ(rows.size(), lines.size());
        Sums sum;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE("line " + numbers[i]);
            EXPECT_EQ(Attr(rows[i], "data-line"), numbers[i]);
            const Sums line = LineFigures(f, lines[i]);
            EXPECT_EQ(Number(Content(Cell(rows[i], "cost"))), line.cost);
            if (!f.limit.empty()) {
                EXPECT_EQ(Number(Content(Cell(rows[i], "booked"))), line.booked);
                EXPECT_EQ(Number(Content(Cell(rows[i], "shortfall"))), line.shortfall);
                EXPECT_EQ(Number(Content(Cell(rows[i], "excess"))), line.excess);
            }
            // Checks both directions: a line with an excess is marked, and one without is not.
            EXPECT_EQ(HasClass(rows[i], "excess"), line.excess != 0);
            // The totals are summed from the XML figures, not from the cells, so a wrong cell
            // can't hide a wrong total.
            sum.cost += line.cost;
            sum.limit += line.limit;
            sum.booked += line.booked;
            sum.shortfall += line.shortfall;
            sum.excess += line.excess;
        }
        std::map<std::string, std::int64_t> totals;
        for (const xmlNode* td : Elements(section, "td")) {
            if (const std::string role = Attr(td, "data-total"); !role.empty()) {
                totals[role] = Number(Content(td));
            }
        }
        EXPECT_EQ(totals["cost"], sum.cost);
        if (f.limit.empty()) {
            // Without a limit, cost is the only total the section may show.
            EXPECT_EQ(totals.size(), 1u);
            continue;
        }
        EXPECT_EQ(totals["limit"], sum.limit);
        EXPECT_EQ(totals["booked"], sum.booked);
        EXPECT_EQ(totals["shortfall"], sum.shortfall);
        EXPECT_EQ(totals["excess"], sum.excess);
    }
}

std::string Golden(const std::string& name) {
    return platform::ReadFile(testing_support::SourcePath("tests/xmlout/golden/" + name))
        .value_or("");
}

// Edits in UTF-8, the encoding of the literals here, because the second byte of a CP932 character
// can look like an ASCII one. Only the first occurrence changes; if there is none, the test fails
// and the text comes back unedited.
std::string Edited(const std::string& cp932, const std::string& from, const std::string& to) {
    std::string utf8 = platform::Cp932ToUtf8(cp932).value_or("");
    const std::size_t at = utf8.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        utf8.replace(at, from.size(), to);
    }
    return platform::Utf8ToCp932(utf8).value_or("");
}

TEST(Report, EveryGoldenFileShowsItsLinesPagesAndTotals) {
    const auto files = testing_support::GoldenFiles();
    // Without this an empty list would let the loop pass with nothing checked.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        ExpectReportShows(platform::ReadFile(file).value_or(""), fs::path(file).filename());
    }
}

TEST(Report, LineBookedBeyondItsLimitIsMarkedAndCountedAsExcess) {
    // Line 1 of the straight-line form: limit 534600, booked raised to 600000.
    const std::string text = Edited(Golden("sample_K1.xml"), "<TEIGAKU_MEISAI_19_1400>534600<",
                                    "<TEIGAKU_MEISAI_19_1400>600000<");
    ExpectReportShows(text, "excess");
    const kavreport::Report report = kavreport::MakeReport(text);
    const Doc html = ParseHtml(report.html);
    const auto rows = Find(xmlDocGetRootElement(html.get()),
                           [](const xmlNode* n) { return HasClass(n, "excess"); });
    // Searched through the whole page, so no other element may carry the class either.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(Content(Cell(rows[0], "excess")), "65,400");
    EXPECT_EQ(Elements(rows[0], "span").size(), 1u);  // the mark beside the line number
}

TEST(Report, SampleK1FiguresAsTheAccountantReadsThem) {
    const kavreport::Report report = kavreport::MakeReport(Golden("sample_K1.xml"));
    ASSERT_TRUE(report.ok) << report.error;
    const Doc html = ParseHtml(report.html);
    const xmlNode* body = xmlDocGetRootElement(html.get());
    const auto sections = Find(body, [](const xmlNode* n) { return HasClass(n, "form"); });
    ASSERT_FALSE(sections.empty());
    const auto rows = Find(sections[0], [](const xmlNode* n) { return HasClass(n, "line"); });
    ASSERT_FALSE(rows.empty());
    std::vector<std::string> cells;
    for (const xmlNode* td : Elements(rows[0], "td")) {
        cells.push_back(Content(td));
    }
    // Fixed texts at fixed positions pin the order and the formatting of the columns, which the
    // lookup by data-col leaves open.
    EXPECT_EQ(cells.at(0), "1");
    EXPECT_EQ(cells.at(1), "建物");
    EXPECT_EQ(cells.at(3), "平成17年06月10日");
    EXPECT_EQ(cells.at(4), "平成17年06月");
    EXPECT_EQ(cells.at(6), "18,000,000");
    const auto headings = Elements(sections[0], "th");
    ASSERT_GT(headings.size(), 6u);
    // Heading 6 has to stand over cell 6, the cost checked above.
    EXPECT_EQ(Content(headings[6]), "取得価額");
    EXPECT_NE(Content(Elements(sections[0], "h2").at(0)).find("別表十六(一)"), std::string::npos);
}

TEST(Report, PageIsSelfContainedPrintableAndEscapesTexts) {
    const std::string text = Edited(Golden("sample_K1.xml"), "<KOMONSAKINAME>株式会社みどり農園<",
                                    "<KOMONSAKINAME>A&amp;B&lt;script&gt;<");
    const kavreport::Report report = kavreport::MakeReport(text);
    ASSERT_TRUE(report.ok) << report.error;
    // The edited name contains a script tag, so "<script" would turn up here if the name were
    // written unescaped. The other words would mean that the page loads something from outside
    // itself.
    for (const char* absent : {"<script", "http:", "https:", "<link", "src=", "@import"}) {
        EXPECT_EQ(report.html.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(report.html.find("size: A4 landscape"), std::string::npos);
    const Doc html = ParseHtml(report.html);
    // Read back once, the name is as it was, so it was escaped exactly once.
    EXPECT_EQ(Content(Elements(xmlDocGetRootElement(html.get()), "h1").at(0)), "A&B<script>");
}

TEST(Report, DocumentWithoutFormsSaysSo) {
    const kavreport::Report report = kavreport::MakeReport(Golden("empty_data_defaults.xml"));
    ASSERT_TRUE(report.ok) << report.error;
    const Doc html = ParseHtml(report.html);
    const xmlNode* body = xmlDocGetRootElement(html.get());
    EXPECT_TRUE(Find(body, [](const xmlNode* n) { return HasClass(n, "form"); }).empty());
    EXPECT_EQ(Find(body, [](const xmlNode* n) { return HasClass(n, "empty"); }).size(), 1u);
}

TEST(Report, DocumentThatBreaksTheSchemaGivesNoPage) {
    const std::string text = Edited(Golden("sample_K1.xml"), ">18000000<", ">18,000,000<");
    const kavreport::Report report = kavreport::MakeReport(text);
    EXPECT_FALSE(report.ok);
    EXPECT_TRUE(report.html.empty());
    // A search backwards from position 0 can match only at the start, so the message has to begin
    // with "line ".
    EXPECT_EQ(report.error.rfind("line ", 0), 0u) << report.error;
    EXPECT_NE(report.error.find("TEIGAKU_MEISAI_19_0700"), std::string::npos) << report.error;
}

TEST(ReportFile, WrittenWholeOrNotAtAll) {
    testing_support::TempDir dir;
    const std::string good = dir.Write("good.xml", Golden("sample_K3.xml"));
    const std::string bad = dir.Write("bad.xml", "<REPORT>");
    const std::string target = dir.File("report.html");

    ASSERT_TRUE(kavreport::WriteReportFile(good, target)) << "good";
    // The file holds exactly the bytes that MakeReport returns for the same input.
    EXPECT_EQ(platform::ReadFile(target), kavreport::MakeReport(Golden("sample_K3.xml")).html);

    // A failed report leaves the old page as it was and no temporary file behind.
    const auto before = platform::ReadFile(target);
    const platform::FileResult failed = kavreport::WriteReportFile(bad, target);
    EXPECT_FALSE(failed);
    EXPECT_NE(failed.description.find(bad), std::string::npos);
    EXPECT_EQ(platform::ReadFile(target), before);
    EXPECT_FALSE(kavreport::WriteReportFile(dir.File("missing.xml"), target));
    EXPECT_FALSE(kavreport::WriteReportFile(good, dir.File("no/such/folder/r.html")));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"bad.xml", "good.xml", "report.html"}));
}

// PNG width and height from the IHDR chunk; {0, 0} when the bytes are no PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& png) {
    // The signature takes 8 bytes, the length and type of the first chunk 4 each; width and height
    // follow at 16 and 20 and end at byte 24, hence the smallest size.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return {0, 0};
    }
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // PNG numbers have the highest byte first: 00 00 06 40 is 6 * 256 + 64 = 1600. The
            // cast matters where char is signed, as a byte from 0x80 up would otherwise set all
            // the higher bits.
            v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        }
        return v;
    };
    return {word(16), word(20)};
}

bool ChromiumInstalled() {
    return std::system("command -v chromium >/dev/null 2>&1") == 0;
}

// Runs headless Chromium on file with the given output options, a profile of its own (so
// that runs beside each other share none) and no network services; --no-sandbox only as root.
void RunChromium(const testing_support::TempDir& dir, const std::string& file,
                 const std::string& options) {
    // The semicolon after the root test lets the command go on when the test is false. $sandbox
    // stays unquoted so that, when empty, it disappears instead of becoming an empty argument. A
    // browser that hangs is stopped after 120 seconds, and the status is then not 0.
    const std::string command =
        "sandbox=; [ \"$(id -u)\" = 0 ] && sandbox=--no-sandbox; "
        "timeout 120 chromium --headless --disable-gpu --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "$sandbox --user-data-dir='" +
        dir.File("profile") + "' " + options + " 'file://" + file + "' >'" +
        dir.File("chromium.log") + "' 2>&1";
    // Leaves only this helper on failure; the calling test carries on and checks the output file
    // for itself.
    ASSERT_EQ(std::system(command.c_str()), 0)
        << platform::ReadFile(dir.File("chromium.log")).value_or("");
}

// The report of sample K1, made by the kavreport program.
std::string SampleK1Page(const testing_support::TempDir& dir) {
    const std::string xml = dir.Write("sample_K1.xml", Golden("sample_K1.xml"));
    const std::string html = dir.File("sample_K1.html");
    // Goes through the program and its command line, where the Report tests call MakeReport
    // directly.
    const std::string run_report =
        std::string("'") + KAVREPORT_PROGRAM + "' '" + xml + "' -o '" + html + "' >/dev/null";
    EXPECT_EQ(std::system(run_report.c_str()), 0);
    return html;
}

// The report of sample K1 as Chromium draws it, kept in build/screenshots/ for a person to
// look at: Japanese headings need a Japanese font (fonts-ipafont-gothic).
TEST(Chromium, SampleK1ReportIsDrawnIntoTheScreenshotFolder) {
    if (!ChromiumInstalled()) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }
    testing_support::TempDir dir;
    const std::string html = SampleK1Page(dir);
    fs::create_directories(KAV_SCREENSHOT_DIR);
    const std::string png = std::string(KAV_SCREENSHOT_DIR) + "/sample_K1_report.png";
    // The folder outlives the run, so an old picture is removed first; otherwise it could pass for
    // the new one if Chromium drew nothing.
    fs::remove(png);
    RunChromium(dir, html, "--window-size=1600,2200 --screenshot='" + png + "'");
    const std::string bytes = platform::ReadFile(png).value_or("");
    // The picture has the size of the window asked for above.
    EXPECT_EQ(PngSize(bytes), (std::pair<std::uint32_t, std::uint32_t>{1600, 2200}));
    EXPECT_GT(bytes.size(), 50'000u) << "a nearly blank page";
}

// Printed, every sheet of the report (a page of a form) is one A4 landscape page.
TEST(Chromium, SampleK1ReportPrintsOneA4LandscapePagePerSheet) {
    if (!ChromiumInstalled()) {
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    }
    testing_support::TempDir dir;
    const std::string html = SampleK1Page(dir);
    const std::string pdf = dir.File("sample_K1.pdf");
    RunChromium(dir, html, "--no-pdf-header-footer --print-to-pdf='" + pdf + "'");
    const std::string bytes = platform::ReadFile(pdf).value_or("");
    const auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        // Stepping one past each match keeps the same one from being found again. The PDF is
        // searched as raw bytes, without being parsed.
        for (std::size_t at = 0; (at = bytes.find(needle, at)) != std::string::npos; ++at) {
            ++n;
        }
        return n;
    };
    const Doc page = ParseHtml(platform::ReadFile(html).value_or(""));
    // The expected number comes from the page itself, so it follows the sample when its lines
    // change.
    const std::size_t sheets = Find(xmlDocGetRootElement(page.get()), [](const xmlNode* n) {
                                   return HasClass(n, "sheet");
                               }).size();
    // With a single sheet, the comparison below would say nothing about page breaks.
    ASSERT_GT(sheets, 1u);
    EXPECT_EQ(count("/MediaBox"), sheets) << "one page box per page";
    // The long side of A4, 297 mm, is about 841.9 points, and having it as the width makes the
    // page landscape. The text stops there, so further decimals and the height are left open.
    EXPECT_EQ(count("/MediaBox [0 0 841.9"), sheets) << "A4 landscape is 842 x 595 points";
}

}  // namespace
