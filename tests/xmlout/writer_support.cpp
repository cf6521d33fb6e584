/*
 * Builds a small world around the interchange writer, runs it and reads its output back for the
 * tests. The WriterWorld constructor sets up the database, host objects and output folder, Write
 * fills out_path(), and Output returns the bytes for Parse or ExpectGolden. The node helpers walk
 * the parsed tree and hand out pointers into it, so the Doc must outlive them. Most problems are
 * recorded as test failures while the helper returns null or carries on, so callers must expect
 * null.
 */
#include "writer_support.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "hostlib/jet_access.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/test_db.h"

namespace xmlout_test {

namespace {

// A page record joins the first line of each group of five: n = 5 gives one page, n = 6 gives two,
// n = 0 none. Costs grow by 100000 a line, which tells the lines apart.
template <typename Line, typename Page>
void AddLines(List<Line>& lines, List<Page>& pages, int n) {
    for (int i = 1; i <= n; ++i) {
        Line line{};
        Set(line.kind_name, "機械装置");
        Set(line.name_1, "資産" + std::to_string(i));
        Set(line.gross_cost, std::to_string(100000 * i));
        lines.Add(line);
        if (i % 5 == 1) {
            pages.Add(Page{});
        }
    }
}

}  // namespace

void AddTeigakuLines(Lists& lists, int n) {
    AddLines(lists.teigaku_mei, lists.teigaku_oth, n);
}
void AddTeirituLines(Lists& lists, int n) {
    AddLines(lists.teiritu_mei, lists.teiritu_oth, n);
}

// The database must exist before the host objects are made on it. The checks are EXPECT_TRUE
// because gtest's ASSERT macros cannot be used in a constructor.
WriterWorld::WriterWorld(const std::string& company_name, std::unique_ptr<CJetAccess> jet) {
    hostlib::DataSetRow row = testing_support::SampleDataSet("K1");
    row.company_name = company_name;
    const std::string db = dir_.File("accounting.db");
    EXPECT_TRUE(testing_support::MakeTestDatabase(db, {{row, {}}}));
    host_ = std::make_unique<testing_support::ScopedHostObjects>(db, "K1", std::move(jet));
    std::filesystem::create_directory(out_folder());
    EXPECT_TRUE(in_dir_.ok());
}

void WriterWorld::WriteSupportFile(const std::string& bytes) const {
    dir_.Write("SUPPORT.INF", bytes);
}

int WriterWorld::Write(CKavHjn_G_XML& writer, Lists& lists, short function_no) const {
    return writer.WriteXml(out_path(), function_no, lists);
}

int WriterWorld::Write(Lists& lists, short function_no) const {
    CKavHjn_G_XML writer(263412);
    return Write(writer, lists, function_no);
}

std::optional<std::string> WriterWorld::Output() const {
    if (!platform::FileExists(out_path())) {
        return std::nullopt;
    }
    return platform::ReadFile(out_path());
}

std::vector<std::string> WriterWorld::OutputFolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out_folder())) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to make comparisons
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Doc Parse(const std::string& bytes) {
    // The encoding passed here overrides the one in the document's declaration. libxml2's own
    // messages are silenced, and the EXPECT_NE reports the failure.
    Doc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "out.xml", "CP932",
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    EXPECT_NE(doc, nullptr) << "the document is not well-formed CP932 XML";
    return doc;
}

// Skips text nodes such as the white space between elements. A null node gives an empty list,
// which lets calls of Child be nested without a check at each step.
std::vector<xmlNode*> Children(const xmlNode* node) {
    std::vector<xmlNode*> out;
    for (xmlNode* child = node != nullptr ? node->children : nullptr; child != nullptr;
         child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            out.push_back(child);
        }
    }
    return out;
}

xmlNode* Child(const xmlNode* node, const char* name) {
    for (xmlNode* child : Children(node)) {
        if (Name(child) == name) {
            return child;
        }
    }
    return nullptr;
}

std::string Name(const xmlNode* node) {
    return reinterpret_cast<const char*>(node->name);
}

std::string Text(const xmlNode* node) {
    // libxml2 returns an allocated copy, which has to be freed once the string is made.
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::optional<std::string> Attr(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) {
        return std::nullopt;
    }
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

xmlNode* DataElement(const Doc& doc) {
    if (doc == nullptr) {
        ADD_FAILURE() << "no document";
        return nullptr;
    }
    xmlNode* data = Child(xmlDocGetRootElement(doc.get()), "DATA");
    EXPECT_NE(data, nullptr) << "no REPORT/DATA";
    return data;
}

bool XmllintWellFormed(const std::string& path) {
    // The quotes keep a path with spaces whole for the shell; the path itself must not hold a
    // single quote. The result is also false when xmllint cannot be run.
    const std::string command = "xmllint --noout '" + path + "'";
    return std::system(command.c_str()) == 0;
}

void ExpectGolden(const std::string& name, const std::string& bytes) {
    // Every document a golden file stands for follows the interchange schema.
    const kavschema::InterchangeSchema schema;
    // Runs before the rewrite branch, so a schema problem fails the test even while the golden
    // file is being updated.
    for (const kavschema::Problem& problem : schema.Check(bytes)) {
        ADD_FAILURE() << name << " breaks the schema: " << kavschema::Describe(problem);
    }
    const std::string path = testing_support::SourcePath("tests/xmlout/golden/" + name);
    const auto update = platform::GetEnv("KAV_UPDATE_GOLDEN");
    if (update && *update == "1") {
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    const auto golden = platform::ReadFile(path);
    ASSERT_TRUE(golden.has_value()) << "no golden file " << path << " (KAV_UPDATE_GOLDEN=1)";
    if (*golden == bytes) {
        return;
    }
    // Name the first line that differs, shown as UTF-8.
    std::size_t at = 0;
    while (at < golden->size() && at < bytes.size() && (*golden)[at] == bytes[at]) {
        ++at;
    }
    // The search starts before the differing byte, so a difference at a line break is shown with
    // the line it ends. Up to that point both texts are equal, so one start offset serves both.
    const std::size_t line_start = bytes.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = line_start == std::string::npos ? 0 : line_start + 1;
    ADD_FAILURE() << name << " differs at byte " << at << ":\n  golden: "
                  << platform::Cp932ToUtf8Lossy(golden->substr(from, at - from + 40))
                  << "\n  output: "
                  << platform::Cp932ToUtf8Lossy(bytes.substr(from, at - from + 40));
}

}  // namespace xmlout_test
