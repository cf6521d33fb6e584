// Helpers of the interchange writer's tests: a run's lists, a writer over a real accounting
// database with SUPPORT.INF in a temporary current directory, the produced document read back
// with libxml2 (as code page 932, as the tax product reads it), xmllint's verdict, and golden
// files compared byte for byte after a check against the schema (KAV_UPDATE_GOLDEN=1 rewrites
// them).
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/jet_access.h"
#include "platform/record_array.h"
#include "platform/text.h"
#include "schedules/schedule_lists.h"
#include "support/cp932.h"
#include "support/current_directory.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"
#include "xmlout/kavhjn_g_xml.h"

namespace xmlout_test {

template <typename Record>
using List = platform::RecordArray<Record>;

using testing_support::Sjis;

// The lists and the lump-sum totals of one run.
using Lists = schedules::ScheduleLists;

// n straight-line (or declining-balance) lines named 資産1, 資産2 ... with their page records.
void AddTeigakuLines(Lists& lists, int n);
void AddTeirituLines(Lists& lists, int n);

// Sets a field from UTF-8 text (converted to CP932).
template <std::size_t N>
void Set(char (&field)[N], const std::string& utf8) {
    platform::SetField(field, Sjis(utf8));
}

// The test's world: a database with data set K1 (company name as given), the global host
// objects, a fake user interface and a temporary current directory for SUPPORT.INF.
class WriterWorld {
public:
    explicit WriterWorld(const std::string& company_name = "株式会社みどり農園",
                         std::unique_ptr<CJetAccess> jet = nullptr);
    WriterWorld(const WriterWorld&) = delete;
    WriterWorld& operator=(const WriterWorld&) = delete;

    // Writes SUPPORT.INF into the current directory.
    void WriteSupportFile(const std::string& bytes) const;
    // Runs writer.WriteXml with the lists to out_path().
    int Write(CKavHjn_G_XML& writer, Lists& lists, short function_no = 1) const;
    // Runs a fresh writer.
    int Write(Lists& lists, short function_no = 1) const;

    std::string out_path() const { return dir_.File("out/out.xml"); }
    std::string out_folder() const { return dir_.File("out"); }
    // The produced file's bytes; nullopt when there is none.
    std::optional<std::string> Output() const;
    // The names in the output folder.
    std::vector<std::string> OutputFolderEntries() const;
    testing_support::FakeUi& ui() const { return fake_ui_.ui(); }
    const testing_support::TempDir& dir() const { return dir_; }

private:
    testing_support::TempDir dir_;
    testing_support::ScopedCurrentDirectory in_dir_{dir_.path()};
    std::unique_ptr<testing_support::ScopedHostObjects> host_;
    testing_support::ScopedFakeUi fake_ui_;
};

// A parsed document, freed with it.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parses CP932 document bytes (the declaration's Shift_JIS read as code page 932); null and a
// test failure when the document is not well-formed.
Doc Parse(const std::string& bytes);

// The element children of node, in order.
std::vector<xmlNode*> Children(const xmlNode* node);
// The first element child of node with this name; null when none.
xmlNode* Child(const xmlNode* node, const char* name);
std::string Name(const xmlNode* node);
// The text of node (UTF-8).
std::string Text(const xmlNode* node);
// The value of attribute name (UTF-8); nullopt when absent.
std::optional<std::string> Attr(const xmlNode* node, const char* name);
// REPORT/DATA of a parsed document; fails the test when absent.
xmlNode* DataElement(const Doc& doc);

// xmllint --noout on the file: true when it is well-formed to libxml2's own Shift_JIS table
// (which lacks code page 932's NEC and IBM extensions).
bool XmllintWellFormed(const std::string& path);

// Compares bytes with tests/xmlout/golden/name, or rewrites it under KAV_UPDATE_GOLDEN=1.
void ExpectGolden(const std::string& name, const std::string& bytes);

}  // namespace xmlout_test
