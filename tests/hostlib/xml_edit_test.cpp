// CXMLEdit: the rendering of elements, the escaping that keeps any field text well-formed, the
// structural checks, the document replacing its target only when complete, and the default
// file name.
#include "hostlib/xml_edit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "support/cp932.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Sjis;
using testing_support::TempDir;

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";

std::size_t EntryCount(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

// xmllint's verdict on the document read as code page 932 (its default Shift_JIS table lacks
// the NEC and IBM extensions): the declaration is relabelled windows-31j in a copy.
bool WellFormedAsCp932(const TempDir& dir, const std::string& path) {
    std::string text = platform::ReadFile(path).value_or("");
    const std::string label = "encoding=\"Shift_JIS\"";
    const auto at = text.find(label);
    if (at == std::string::npos) {
        return false;
    }
    text.replace(at, label.size(), "encoding=\"windows-31j\"");
    const std::string copy = dir.Write("relabelled.xml", text);
    return std::system(("xmllint --noout '" + copy + "' 2>/dev/null").c_str()) == 0;
}

class XmlEditTest : public ::testing::Test {
protected:
    // Opens a document at dir_/out.xml with the declaration and the root R written.
    void Start() {
        ASSERT_EQ(edit_.Init(&file_, target_.c_str()), 0) << edit_.last_error();
        ASSERT_EQ(edit_.FileWrite(kDeclaration), 1);
        ASSERT_EQ(edit_.TopMakeRoot(work_, "R", 0, nullptr, nullptr, nullptr, nullptr), 1);
    }
    std::string Leaf(const char* tag, std::string_view text, int level) {
        return std::to_string(
            edit_.LineMakeTag(work_, tag, text, level, nullptr, nullptr, nullptr, nullptr));
    }

    TempDir dir_;
    std::string target_ = dir_.File("out.xml");
    platform::OutputFile file_;
    CXMLEdit edit_;
    char work_[128] = {};
};

TEST_F(XmlEditTest, RendersOneElementPerLineIndentedByLevel) {
    Start();
    EXPECT_EQ(edit_.TopMakeRoot(work_, "FORM", 1, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(edit_.TopMakeRoot(work_, "LINE", 2, "line", "1", nullptr, nullptr), 1);
    EXPECT_EQ(Leaf("A_0100", Sjis("機械装置"), 3), "1");
    EXPECT_EQ(Leaf("A_0200", "", 3), "1");
    EXPECT_EQ(edit_.EndMakeRoot(work_, "LINE", 2), 1);
    EXPECT_EQ(edit_.TopMakeRoot(work_, "TWO", 2, "a", "x\"y", "b", nullptr), 1);
    EXPECT_EQ(edit_.EndMakeRoot(work_, "TWO", 2), 1);
    EXPECT_EQ(edit_.EndMakeRoot(work_, "FORM", 1), 1);
    EXPECT_EQ(edit_.EndMakeRoot(work_, "R", 0), 1);
    EXPECT_FALSE(platform::FileExists(target_));  // nothing at the target before Finish
    EXPECT_EQ(edit_.Finish(), 1) << edit_.last_error();

    const std::string expected = std::string(kDeclaration) +
                                 "<R>\r\n"
                                 "  <FORM>\r\n"
                                 "    <LINE line=\"1\">\r\n"
                                 "      <A_0100>" +
                                 Sjis("機械装置") +
                                 "</A_0100>\r\n"
                                 "      <A_0200></A_0200>\r\n"
                                 "    </LINE>\r\n"
                                 "    <TWO a=\"x&quot;y\" b=\"\">\r\n"
                                 "    </TWO>\r\n"
                                 "  </FORM>\r\n"
                                 "</R>\r\n";
    EXPECT_EQ(platform::ReadFile(target_).value_or(""), expected);
    EXPECT_EQ(EntryCount(dir_.path()), 1u);
}

TEST_F(XmlEditTest, AnyFieldTextGivesWellFormedCp932) {
    struct Case {
        const char* id;
        std::string text;
        std::string rendered;
    };
    const Case cases[] = {
        {"markup", "A&B<C>D", "A&amp;B&lt;C&gt;D"},
        {"quotes_in_text", "\"it's\"", "\"it's\""},
        {"tab_lf_cr", "a\tb\nc\rd", "a&#9;b&#10;c&#13;d"},
        {"control_bytes", std::string("a\x01\x1F\x7F", 4) + std::string(1, '\0') + "b", "a????b"},
        {"lone_lead_at_end", "AB\x82", "AB?"},
        {"lead_before_control", "\x82\x0A", "?&#10;"},
        {"lead_before_markup", "\x82<", "?&lt;"},
        {"undefined_double_byte", "\x85\x40X", "?X"},
        {"undefined_single_bytes", "\x80\xA0\xFD\xFE\xFF", "?????"},
        {"backslash_second_byte", Sjis("表示"), Sjis("表示")},
        {"half_width_kana", Sjis("ﾄﾗｸﾀｰ"), Sjis("ﾄﾗｸﾀｰ")},
        {"nec_and_ibm_extensions", Sjis("①髙＇"), Sjis("①髙＇")},
        {"ascii_backslash_tilde", "C:\\x~", "C:\\x~"},
    };
    Start();
    for (const Case& c : cases) {
        EXPECT_EQ(Leaf("T", c.text, 1), "1") << c.id;
        EXPECT_EQ(edit_.TopMakeRoot(work_, "A", 1, "v", c.text.c_str(), nullptr, nullptr), 1)
            << c.id;
        EXPECT_EQ(edit_.EndMakeRoot(work_, "A", 1), 1) << c.id;
        // A record field of a built-in name is escaped alike and ends at its NUL: what follows
        // in the field is not written; a field filled to its end has no NUL at all.
        if (c.text.find('\0') == std::string::npos) {
            const std::string padded = c.text + std::string(1, '\0') + "<&junk";
            EXPECT_EQ(edit_.Field("F", padded, 1), 1) << c.id;
            EXPECT_EQ(edit_.Field("G", c.text, 1), 1) << c.id;
        }
    }
    EXPECT_EQ(edit_.EndMakeRoot(work_, "R", 0), 1);
    ASSERT_EQ(edit_.Finish(), 1) << edit_.last_error();

    const std::string document = platform::ReadFile(target_).value_or("");
    for (const Case& c : cases) {
        EXPECT_NE(document.find("  <T>" + c.rendered + "</T>\r\n"), std::string::npos) << c.id;
        if (c.text.find('\0') == std::string::npos) {
            EXPECT_NE(
                document.find("  <F>" + c.rendered + "</F>\r\n  <G>" + c.rendered + "</G>\r\n"),
                std::string::npos)
                << c.id;
        }
    }
    EXPECT_EQ(document.find("junk"), std::string::npos);
    EXPECT_NE(document.find("<A v=\"&quot;it's&quot;\">"), std::string::npos);
    EXPECT_NE(document.find("<A v=\"a&#9;b&#10;c&#13;d\">"), std::string::npos);
    EXPECT_TRUE(WellFormedAsCp932(dir_, target_));
}

TEST_F(XmlEditTest, StructuralMistakesFailAndDiscardTheDocument) {
    struct Case {
        const char* id;
        int (*mistake)(CXMLEdit&, char*);
    };
    const Case cases[] = {
        {"leaf_at_wrong_level",
         [](CXMLEdit& e, char* w) {
             return e.LineMakeTag(w, "X", "", 2, nullptr, nullptr, nullptr, nullptr);
         }},
        {"open_at_wrong_level",
         [](CXMLEdit& e, char* w) {
             return e.TopMakeRoot(w, "X", 0, nullptr, nullptr, nullptr, nullptr);
         }},
        {"close_other_tag", [](CXMLEdit& e, char* w) { return e.EndMakeRoot(w, "X", 0); }},
        {"close_at_wrong_level", [](CXMLEdit& e, char* w) { return e.EndMakeRoot(w, "R", 1); }},
        {"invalid_tag",
         [](CXMLEdit& e, char* w) {
             return e.TopMakeRoot(w, "1A", 1, nullptr, nullptr, nullptr, nullptr);
         }},
        {"tag_with_markup",
         [](CXMLEdit& e, char* w) {
             return e.LineMakeTag(w, "A><B", "", 1, nullptr, nullptr, nullptr, nullptr);
         }},
        {"repeated_attribute",
         [](CXMLEdit& e, char* w) { return e.TopMakeRoot(w, "X", 1, "a", "1", "a", "2"); }},
        {"invalid_attribute",
         [](CXMLEdit& e, char* w) {
             return e.TopMakeRoot(w, "X", 1, "a b", "1", nullptr, nullptr);
         }},
        {"raw_text_inside_root", [](CXMLEdit& e, char*) { return e.FileWrite("<X/>"); }},
        // Built-in names are not checked again, their places are.
        {"builtin_leaf_at_wrong_level", [](CXMLEdit& e, char*) { return e.Leaf("X", "", 2); }},
        {"builtin_field_at_wrong_level",
         [](CXMLEdit& e, char*) { return e.Field("X", std::span<const char>(), 0); }},
        {"builtin_open_at_wrong_level", [](CXMLEdit& e, char*) { return e.Open("X", 2); }},
        {"builtin_close_other_tag", [](CXMLEdit& e, char*) { return e.Close("X", 0); }},
        {"builtin_close_at_wrong_level", [](CXMLEdit& e, char*) { return e.Close("R", 1); }},
        {"second_root",
         [](CXMLEdit& e, char* w) {
             e.EndMakeRoot(w, "R", 0);
             return e.TopMakeRoot(w, "S", 0, nullptr, nullptr, nullptr, nullptr);
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.Write("out.xml", "previous");
        platform::OutputFile file;
        CXMLEdit edit;
        char work[128] = {};
        ASSERT_EQ(edit.Init(&file, target.c_str()), 0) << c.id;
        ASSERT_EQ(edit.TopMakeRoot(work, "R", 0, nullptr, nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(c.mistake(edit, work), 0) << c.id;
        EXPECT_FALSE(edit.last_error().empty()) << c.id;
        // Everything after a failure fails, even a call that would have been right.
        EXPECT_EQ(edit.LineMakeTag(work, "OK", "", 1, nullptr, nullptr, nullptr, nullptr), 0)
            << c.id;
        edit.EndMakeRoot(work, "R", 0);
        EXPECT_EQ(edit.Finish(), 0) << c.id;
        EXPECT_EQ(platform::ReadFile(target).value_or(""), "previous") << c.id;
        EXPECT_EQ(EntryCount(dir.path()), 1u) << c.id;
    }
}

TEST_F(XmlEditTest, OnlyACompleteDocumentReplacesTheTarget) {
    struct Case {
        const char* id;
        bool close_root;
        bool cancel;
        bool finish;  // false: the object goes away unfinished
    };
    const Case cases[] = {
        {"root_left_open", false, false, true},
        {"cancelled", true, true, true},
        {"never_finished", true, false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.Write("out.xml", "previous");
        platform::OutputFile file;
        {
            CXMLEdit edit;
            char work[128] = {};
            ASSERT_EQ(edit.Init(&file, target.c_str()), 0) << c.id;
            ASSERT_EQ(edit.FileWrite(kDeclaration), 1) << c.id;
            ASSERT_EQ(edit.TopMakeRoot(work, "R", 0, nullptr, nullptr, nullptr, nullptr), 1);
            if (c.close_root) {
                ASSERT_EQ(edit.EndMakeRoot(work, "R", 0), 1) << c.id;
            }
            if (c.cancel) {
                edit.Cancel();
            }
            if (c.finish) {
                EXPECT_EQ(edit.Finish(), 0) << c.id;
            }
        }
        EXPECT_EQ(platform::ReadFile(target).value_or(""), "previous") << c.id;
        EXPECT_EQ(EntryCount(dir.path()), 1u) << c.id;
    }
}

TEST(XmlEdit, CallsWithoutAnOpenDocumentFail) {
    TempDir dir;
    CXMLEdit edit;
    platform::OutputFile file;
    char work[128] = {};
    EXPECT_EQ(edit.FileWrite(kDeclaration), 0);
    EXPECT_EQ(edit.TopMakeRoot(work, "R", 0, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(edit.Finish(), 0);
    EXPECT_EQ(edit.Init(nullptr, dir.File("a.xml").c_str()), -1);
    EXPECT_EQ(edit.Init(&file, ""), -1);
    EXPECT_EQ(edit.Init(&file, dir.File("missing/a.xml").c_str()), -1);
    EXPECT_NE(edit.last_error().find("missing"), std::string::npos) << edit.last_error();
    EXPECT_EQ(EntryCount(dir.path()), 0u);
}

// What the user is told about a file that cannot be written: a short Japanese text per kind;
// the system's number kept for a failure without a kind of its own, never its English words.
TEST(XmlEdit, OutputFileReasonsAreJapanesePerKind) {
    using platform::FileError;
    using platform::FileResult;
    struct Case {
        FileResult result;
        const char* reason;
    };
    const Case cases[] = {
        {FileResult::Error(FileError::FolderNotWritable, "cannot create a file in C:\\a", 5),
         "ﾌｫﾙﾀﾞｰに書き込む権限がありません。"},
        {FileResult::Error(FileError::DiskFull, "cannot write", 112),
         "ﾃﾞｨｽｸの空き容量が不足しています。"},
        {FileResult::Error(FileError::InvalidName,
                           "cannot look at C:\\a?.xml: Invalid name (error 123)", 123),
         "ﾌｧｲﾙ名に使えない文字が含まれています。"},
        {FileResult::Error(FileError::InUse, "cannot replace C:\\a.xml", 32),
         "ﾌｧｲﾙが他のﾌﾟﾛｸﾞﾗﾑで使用中です。"},
        {FileResult::Error(FileError::NotReady, "cannot look at A:\\a.xml", 21),
         "ﾄﾞﾗｲﾌﾞの準備ができていません。"},
        {FileResult::Error(FileError::DeviceError, "cannot write", 5),
         "ﾃﾞｨｽｸの読み書きに失敗しました。"},
        {FileResult::Error(FileError::Other, "cannot sync x: Something odd (error 1784)", 1784),
         "ｼｽﾃﾑｴﾗｰが発生しました。(ｴﾗｰｺｰﾄﾞ 1784)"},
        {FileResult::Error(FileError::Other, "no free temporary name in C:\\a"),
         "ｼｽﾃﾑｴﾗｰが発生しました。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OutputFileReason(c.result), c.reason) << c.result.description;
    }
}

TEST(XmlEdit, MakeInitFNameGivesASafeNameInItsFolder) {
    struct Case {
        const char* id;
        const char* title;    // UTF-8
        std::string company;  // CP932
        short year;
        std::string expected;  // UTF-8; the name is native (CP932 on Windows)
    };
    const std::string long_company(168, '\xB1');  // 168 half-width ｱ: 504 bytes in UTF-8
    const Case cases[] = {
        {"usual", kXmlFileTitle, Sjis("株式会社みどり農園"), 2023,
         "法人税(減価償却用)_株式会社みどり農園_2023.xml"},
        {"forbidden_characters", kXmlFileTitle, "A/B\\C:D*E?F\"G<H>I|J\tK", 2024,
         "法人税(減価償却用)_A_B_C_D_E_F_G_H_I_J_K_2024.xml"},
        {"blanks_around", kXmlFileTitle, Sjis("　 (有)ヤマダ　"), 2023,
         "法人税(減価償却用)_(有)ヤマダ_2023.xml"},
        {"empty_company", kXmlFileTitle, "", 2023, "法人税(減価償却用)_2023.xml"},
        {"dots_only", "", "..", 2023, ".._2023.xml"},
        {"nothing_but_the_year", "", "", 2023, "2023.xml"},
        {"invalid_bytes", kXmlFileTitle,
         "A\x85\x40"
         "B",
         2023, "法人税(減価償却用)_A_@B_2023.xml"},  // the byte after a bad lead byte stands alone
    };
    for (const Case& c : cases) {
        char out[260];
        std::memset(out, 'X', sizeof out);
        const int n = CXMLEdit::MakeInitFName(c.title, c.company.c_str(), c.year, out);
        const std::string native = platform::Utf8ToNative(c.expected);
        EXPECT_EQ(std::string(out), native) << c.id;
        EXPECT_EQ(platform::NativeToUtf8(out), c.expected) << c.id;
        EXPECT_EQ(n, static_cast<int>(native.size())) << c.id;
    }

    char out[260];
    const int n = CXMLEdit::MakeInitFName(kXmlFileTitle, long_company.c_str(), 2023, out);
    const std::string name(out);
    EXPECT_EQ(n, static_cast<int>(name.size()));
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with("_2023.xml")) << name;
    const std::string shown = platform::NativeToUtf8(name);
    EXPECT_TRUE(platform::Cp932ToUtf8(platform::Utf8ToCp932(shown).value_or("")).has_value())
        << "cut inside a character";
    EXPECT_EQ(platform::Utf8ToNative(shown), name);
    // The name can be created in a folder as it is.
    TempDir dir;
    EXPECT_FALSE(dir.Write(name, "x").empty());
    EXPECT_TRUE(platform::FileExists(dir.File(name)));
    EXPECT_EQ(CXMLEdit::MakeInitFName(kXmlFileTitle, "", 2023, nullptr), 0);
}

}  // namespace
