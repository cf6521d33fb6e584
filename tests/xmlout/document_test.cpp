// The document as a whole: its skeleton byte for byte, the support-file values, the company
// name in full width, and field texts that survive a conforming parser unchanged.
#include <gtest/gtest.h>

#include <cstring>

#include "hostlib/jet_access.h"
#include "platform/text.h"
#include "writer_support.h"

namespace {

using namespace xmlout_test;

// With neither a support file nor any list lines, the run still succeeds and writes a complete
// skeleton. The golden file fixes its bytes; the parse then shows on its own that the data element
// is empty.
TEST(Document, NoContentGivesDataWithoutChildrenAndTheDefaults) {
    WriterWorld world;  // no SUPPORT.INF
    Lists lists;
    ASSERT_EQ(world.Write(lists, 1), 1);
    const auto output = world.Output();
    ASSERT_TRUE(output.has_value());
    ExpectGolden("empty_data_defaults.xml", *output);
    EXPECT_TRUE(XmllintWellFormed(world.out_path()));
    const Doc doc = Parse(*output);
    EXPECT_TRUE(Children(DataElement(doc)).empty());
    EXPECT_TRUE(world.ui().messages.empty());
    // The document is the only entry in the folder, so the run has left no temporary file beside
    // it.
    EXPECT_EQ(world.OutputFolderEntries(), std::vector<std::string>{"out.xml"});
}

TEST(Document, AllFormsInOrderWithSupportValues) {
    WriterWorld world;
    world.WriteSupportFile(
        Sjis("[=製品名=]ヨルミナ１２ 農業版\r\n[=製品ﾊﾞｰｼﾞｮﾝ=]12.01.05\r\n"
             "[=発売元=]ヴォルレーン株式会社\r\n"));
    Lists lists;
    AddTeigakuLines(lists, 6);
    // The line is edited in a local, so the values set here reach the list only through SetAt
    // below; the lines after index 0 keep what AddTeigakuLines gave them.
    S_TEIGAKU_MEI first = lists.teigaku_mei.GetAt(0);
    Set(first.zokusei, "1");
    Set(first.acq_era_name, "令和");
    Set(first.acq_era_year, "02");
    Set(first.acq_month, "04");
    Set(first.acq_day, "15");
    Set(first.life_years, "7");
    Set(first.new_rate, "0.143");
    Set(first.depreciated, "357500");
    lists.teigaku_mei.SetAt(0, first);

    AddTeirituLines(lists, 1);
    S_TEIRITU_MEI teiritu = lists.teiritu_mei.GetAt(0);
    Set(teiritu.guarantee_rate, "0.04448");
    Set(teiritu.revised_rate, "0.334");
    Set(teiritu.mark_2012, "1");
    lists.teiritu_mei.SetAt(0, teiritu);

    S_KINTOU_MEI kintou{};
    Set(kintou.name_1, "開業費");
    Set(kintou.spent, "600000");
    Set(kintou.total_months, "60");
    Set(kintou.period_months, "12");
    Set(kintou.limit, "120000");
    lists.kintou_mei.Add(kintou);

    // The last name is in half-width kana, so the golden file also fixes how such text is written.
    for (const char* name : {"パソコン", "事務机", "ｺﾋﾟｰ機"}) {
        S_SHOUGAKU_MEI line{};
        Set(line.kind_name, "器具備品");
        Set(line.name_1, name);
        Set(line.acq_cost, "250000");
        lists.shougaku_mei.Add(line);
    }

    for (const char* year : {"03", "04"}) {
        S_IKKATU_MEI line{};
        Set(line.from_era_year, year);
        Set(line.from_month, "04");
        Set(line.from_day, "01");
        Set(line.cost_total, "180000");
        Set(line.months, "36");
        lists.ikkatu_mei.Add(line);
    }
    // ikkatu_touki is a single record rather than a list, so its fields are set in place and
    // nothing is added.
    Set(lists.ikkatu_touki.cost_total, "150000");
    Set(lists.ikkatu_touki.months, "12");
    Set(lists.ikkatu_touki.limit_total, "50000");

    ASSERT_EQ(world.Write(lists, 3), 1);
    const auto output = world.Output();
    ASSERT_TRUE(output.has_value());
    ExpectGolden("all_forms_in_order.xml", *output);
    EXPECT_TRUE(XmllintWellFormed(world.out_path()));
    const Doc doc = Parse(*output);
    std::vector<std::string> forms;
    for (xmlNode* form : Children(DataElement(doc))) {
        forms.push_back(Name(form));
    }
    // Lines are gathered by form: the three small-amount lines, for example, share one VDK160719
    // element, so the five kinds of input give five names.
    EXPECT_EQ(forms, (std::vector<std::string>{"VDK160119", "VDK160219", "VDK160619", "VDK160719",
                                               "VDK160819"}));
}

TEST(Document, SupportFileValues) {
    const std::string name_marker = Sjis("[=製品名=]");
    const std::string version_marker = Sjis("[=製品ﾊﾞｰｼﾞｮﾝ=]");
    // The sizes are CP932 bytes, two for a kanji and one for a half-width kana or its voicing
    // mark: 2 + 6 + 2 = 10 here and 2 + 4 + 7 + 2 = 15 for the version. The cases near byte 30000
    // rely on the 10.
    ASSERT_EQ(name_marker.size(), 10u);
    ASSERT_EQ(version_marker.size(), 15u);
    // 150 characters of two bytes each, to run past the 255 bytes kept of a value. After the
    // single byte A, 254 of these bytes (127 whole characters) make exactly 255, so the cut splits
    // no character.
    const std::string kanji_300 = [] {
        std::string s;
        for (int i = 0; i < 150; ++i) {
            s += Sjis("農");
        }
        return s;
    }();

    struct Case {
        const char* id;
        std::optional<std::string> file;  // nullopt: no SUPPORT.INF
        std::string name;                 // value of marker 0
        std::string version;              // value of marker 1
    };
    // A value runs from its marker to CR LF, Ctrl-Z or the end of what is read. A lone CR or LF
    // belongs to the value, so in lf_only_runs_on the second marker is part of the first value and
    // is still found for its own. Only the first 30000 bytes count: 29995 + 10 leaves half the
    // marker outside, while 29980 + 10 + 10 ends exactly at the limit and keeps the whole value.
    // The Ctrl-Z literal is split because the B would otherwise be read as a further hex digit.
    const Case cases[] = {
        {"missing", std::nullopt, "", ""},
        {"usual", name_marker + "A\r\n" + version_marker + "1.2\r\n", "A", "1.2"},
        {"empty_value", name_marker + "\r\n" + version_marker + "9\r\n", "", "9"},
        {"marker_twice", name_marker + "first\r\n" + name_marker + "second\r\n", "first", ""},
        {"lf_only_runs_on", name_marker + "A\n" + version_marker + "B\nC\r\nD",
         "A\n" + version_marker + "B\nC", "B\nC"},
        {"no_line_end", "x\r\n" + name_marker + "last", "last", ""},
        {"ctrl_z_ends",
         name_marker + "A\x1A"
                       "B\r\n",
         "A", ""},
        {"lone_cr_kept", name_marker + "A\rB\r\n", "A\rB", ""},
        {"beyond_30000", std::string(30000, 'x') + name_marker + "late\r\n", "", ""},
        {"straddles_30000", std::string(29995, 'x') + name_marker + "cut\r\n", "", ""},
        {"runs_to_30000", std::string(29980, 'x') + name_marker + "0123456789", "0123456789", ""},
        {"longer_than_255", name_marker + "A" + kanji_300 + "\r\n", "A" + kanji_300.substr(0, 254),
         ""},
    };
    for (const Case& c : cases) {
        WriterWorld world;
        if (c.file) {
            world.WriteSupportFile(*c.file);
        }
        CKavHjn_G_XML writer(1);
        EXPECT_EQ(writer.GetSupportInfo(0), c.name) << c.id;
        EXPECT_EQ(writer.GetSupportInfo(1), c.version) << c.id;
        // The file is read once per writer: a file changed later is not read again.
        world.WriteSupportFile(name_marker + "changed\r\n");
        // This holds for the missing case too: the file now exists and has a name in it, yet the
        // writer keeps the empty value from its first look.
        EXPECT_EQ(writer.GetSupportInfo(0), c.name) << c.id;
        EXPECT_TRUE(world.ui().messages.empty()) << c.id;
    }
}

// GetSupportInfo itself gives a marker without a value back as empty (empty_value above), so the
// defaults expected here come in when the document is written.
TEST(Document, EmptySupportValuesTakeTheDefaults) {
    WriterWorld world;
    world.WriteSupportFile(Sjis("[=製品名=]\r\n[=製品ﾊﾞｰｼﾞｮﾝ=]\r\n"));
    Lists lists;
    ASSERT_EQ(world.Write(lists, 1), 1);
    const Doc doc = Parse(world.Output().value_or(""));
    ASSERT_NE(doc, nullptr);
    const xmlNode* system = Child(xmlDocGetRootElement(doc.get()), "SYSTEM");
    EXPECT_EQ(Text(Child(system, "PROGRAMNAME")), "ヨルミナ１２");
    EXPECT_EQ(Text(Child(system, "PROGRAMVER")), "12.00.00");
}

// A database object whose control record carries a company name the database cannot hold.
class CompanyNameJet : public CJetAccess {
public:
    explicit CompanyNameJet(std::string name) : name_(std::move(name)) {}
    // The base class fills the record first, so only the name differs from what was read, and its
    // result is passed on unchanged.
    short ReadKanri(S_KANRI* kanri) override {
        const short result = CJetAccess::ReadKanri(kanri);
        // Clearing the field removes the rest of a longer name and leaves zeros after the new one.
        // The copy checks no length, so the name must fit the field; the longest case below has 41
        // bytes.
        std::memset(kanri->company_name, 0, sizeof kanri->company_name);
        std::memcpy(kanri->company_name, name_.data(), name_.size());
        return result;
    }

private:
    std::string name_;
};

TEST(Document, CompanyNameInFullWidthCutTo32Bytes) {
    const std::string twenty = "農業生産法人株式会社みどりの大地ファーム";  // 20 characters
    ASSERT_EQ(Sjis(twenty).size(), 40u);
    struct Case {
        const char* id;
        std::string name;      // CP932, as the control record holds it
        std::string expected;  // UTF-8 of KOMONSAKINAME
    };
    // The limit counts CP932 bytes, so twenty full-width characters (40 bytes) are cut to sixteen
    // (32). A half-width ﾄ and its separate voicing mark become the one character ド, and markup
    // characters become full-width forms that need no escaping.
    const Case cases[] = {
        {"ascii", "ABC", "ＡＢＣ"},
        {"twenty_characters", Sjis(twenty), "農業生産法人株式会社みどりの大地"},
        {"half_width_kana_composed", Sjis("(有)ﾐﾄﾞﾘﾉｳｴﾝ"), "（有）ミドリノウエン"},
        {"markup_and_quotes", "A&B<C>\"D'", "Ａ＆Ｂ＜Ｃ＞＂Ｄ＇"},
        // A control byte leaves the 32nd byte a lead byte: it is dropped with its character.
        {"odd_cut", "\x01" + Sjis(twenty), "?農業生産法人株式会社みどりの大"},
        {"lone_lead_byte_at_end", "AB\x82", "ＡＢ?"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        WriterWorld world("会社", std::make_unique<CompanyNameJet>(c.name));
        Lists lists;
        ASSERT_EQ(world.Write(lists), 1) << c.id;
        const std::string output = world.Output().value_or("");
        const Doc doc = Parse(output);
        ASSERT_NE(doc, nullptr) << c.id;
        const xmlNode* basic = Child(xmlDocGetRootElement(doc.get()), "BASIC");
        EXPECT_EQ(Text(Child(basic, "KOMONSAKINAME")), c.expected) << c.id;
        EXPECT_EQ(Text(Child(basic, "JIGYOUNENDOFROM")), "20230401") << c.id;
        EXPECT_EQ(Text(Child(basic, "JIGYOUNENDOTO")), "20240331") << c.id;
        // Measured in the raw file, since the parsed text is UTF-8, where sixteen such characters
        // take 48 bytes instead of 32. Both tags must be there even for the empty name: without
        // them find gives npos, and the difference wraps to a huge number that fails the check.
        const auto begin = output.find("<KOMONSAKINAME>") + std::strlen("<KOMONSAKINAME>");
        const auto end = output.find("</KOMONSAKINAME>");
        EXPECT_LE(end - begin, 32u) << c.id;
    }
}

TEST(Document, FieldTextsComeBackUnchangedFromAParser) {
    // The text &amp; must come back as its five characters, so its ampersand has to be escaped
    // like any other, and ]]> may not stand unescaped in XML text.
    const std::vector<std::string> names = {
        "A&B", "<tag>", "x > y", "\"quoted\"", "it's", "&amp;", "]]>", "Ｒ＆Ｄ<研究>",
    };
    WriterWorld world;
    Lists lists;
    for (const std::string& name : names) {
        S_SHOUGAKU_MEI line{};
        Set(line.name_1, name);
        lists.shougaku_mei.Add(line);
    }
    ASSERT_EQ(world.Write(lists), 1);
    EXPECT_TRUE(XmllintWellFormed(world.out_path()));
    const Doc doc = Parse(world.Output().value_or(""));
    const xmlNode* form = Child(DataElement(doc), "VDK160719");
    ASSERT_NE(form, nullptr);
    const std::vector<xmlNode*> lines = Children(form);
    // Asserted because the loop uses one index for both lists.
    ASSERT_EQ(lines.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Line numbers start at 1 and follow the order in which the lines were added.
        EXPECT_EQ(Attr(lines[i], "line"), std::to_string(i + 1));
        EXPECT_EQ(Text(Child(lines[i], "SHOUGAKU_MEISAI_0210")), names[i]) << names[i];
    }
}

}  // namespace
