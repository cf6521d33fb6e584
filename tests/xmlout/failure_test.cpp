// Failures of a run: an output call failing at any point, a commit that cannot replace the
// target, an unreadable control record and a missing output object. A failed run answers 0,
// writes nothing more and leaves no file (an old one exactly as it was); a failing output call
// shows no message, a file that cannot be written says which and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/jet_access.h"
#include "writer_support.h"

namespace {

using namespace xmlout_test;

// The real output object, except that the k-th element call (FileWrite, TopMakeRoot,
// LineMakeTag, EndMakeRoot or their forms for built-in names; counted from 1) fails. Records
// every call's tag.
class FailingXmlEdit : public CXMLEdit {
public:
    FailingXmlEdit(int fail_at, std::vector<std::string>* calls)
        : fail_at_(fail_at), calls_(calls) {}

    int FileWrite(const char* text) override {
        return Count("declaration") ? CXMLEdit::FileWrite(text) : 0;
    }
    int TopMakeRoot(char* work, const char* tag, int level, const char* a1, const char* v1,
                    const char* a2, const char* v2) override {
        return Count(tag) ? CXMLEdit::TopMakeRoot(work, tag, level, a1, v1, a2, v2) : 0;
    }
    int LineMakeTag(char* work, const char* tag, std::string_view text, int level, const char* a1,
                    const char* v1, const char* a2, const char* v2) override {
        return Count(tag) ? CXMLEdit::LineMakeTag(work, tag, text, level, a1, v1, a2, v2) : 0;
    }
    int EndMakeRoot(char* work, const char* tag, int level) override {
        return Count(std::string("/") + tag) ? CXMLEdit::EndMakeRoot(work, tag, level) : 0;
    }
    int Open(XmlName tag, int level, XmlName attr, std::string_view value) override {
        return Count(tag.c_str()) ? CXMLEdit::Open(tag, level, attr, value) : 0;
    }
    int Leaf(XmlName tag, std::string_view text, int level) override {
        return Count(tag.c_str()) ? CXMLEdit::Leaf(tag, text, level) : 0;
    }
    int Field(XmlName tag, std::span<const char> field, int level) override {
        return Count(tag.c_str()) ? CXMLEdit::Field(tag, field, level) : 0;
    }
    int Close(XmlName tag, int level) override {
        return Count(std::string("/") + tag.c_str()) ? CXMLEdit::Close(tag, level) : 0;
    }

private:
    // false for the call that is to fail.
    bool Count(const std::string& tag) {
        calls_->push_back(tag);
        return static_cast<int>(calls_->size()) != fail_at_;
    }
    int fail_at_;
    std::vector<std::string>* calls_;
};

class FailingWriter : public CKavHjn_G_XML {
public:
    FailingWriter(int fail_at, std::vector<std::string>* calls, bool no_output_object = false)
        : CKavHjn_G_XML(263412), fail_at_(fail_at), calls_(calls), none_(no_output_object) {}

protected:
    std::unique_ptr<CXMLEdit> MakeXmlEdit() override {
        if (none_) {
            return nullptr;
        }
        return std::make_unique<FailingXmlEdit>(fail_at_, calls_);
    }

private:
    int fail_at_;
    std::vector<std::string>* calls_;
    bool none_;
};

// A run with a straight-line line, a small-amount line and the lump-sum form.
Lists SmallRun() {
    Lists lists;
    AddTeigakuLines(lists, 1);
    S_SHOUGAKU_MEI line{};
    Set(line.name_1, "パソコン");
    lists.shougaku_mei.Add(line);
    Set(lists.ikkatu_touki.cost_total, "150000");
    return lists;
}

TEST(Failure, AnOutputCallFailingAtAnyPointLeavesTheOldFile) {
    // The number of calls of the whole document, from a run that fails nowhere.
    std::vector<std::string> all_calls;
    {
        WriterWorld world;
        Lists lists = SmallRun();
        FailingWriter writer(0, &all_calls);
        ASSERT_EQ(world.Write(writer, lists), 1);
    }
    ASSERT_GT(all_calls.size(), 100u);
    ASSERT_EQ(all_calls.back(), "/REPORT");

    for (const bool old_file : {true, false}) {
        for (int k = 1; k <= static_cast<int>(all_calls.size()); ++k) {
            const std::string id = all_calls[k - 1] + " (call " + std::to_string(k) + ")" +
                                   (old_file ? " over an old file" : "");
            WriterWorld world;
            if (old_file) {
                world.dir().Write("out/out.xml", "the previous document");
            }
            Lists lists = SmallRun();
            std::vector<std::string> calls;
            FailingWriter writer(k, &calls);
            EXPECT_EQ(world.Write(writer, lists), 0) << id;
            EXPECT_EQ(calls.size(), static_cast<std::size_t>(k)) << id << ": called on after";
            EXPECT_TRUE(world.ui().messages.empty()) << id;
            if (old_file) {
                EXPECT_EQ(world.Output(), "the previous document") << id;
                EXPECT_EQ(world.OutputFolderEntries(), std::vector<std::string>{"out.xml"}) << id;
            } else {
                EXPECT_FALSE(world.Output().has_value()) << id;
                EXPECT_TRUE(world.OutputFolderEntries().empty()) << id;
            }
        }
    }
}

TEST(Failure, AFailureInTheSmallAmountFormLeavesTheLumpSumFormUnwritten) {
    WriterWorld world;
    Lists lists = SmallRun();
    std::vector<std::string> probe;
    {
        FailingWriter writer(0, &probe);
        ASSERT_EQ(world.Write(writer, lists), 1);
    }
    const auto at = std::find(probe.begin(), probe.end(), "SHOUGAKU_MEISAI_0210");
    ASSERT_NE(at, probe.end());
    const int k = static_cast<int>(at - probe.begin()) + 1;
    const auto previous = world.Output();
    ASSERT_TRUE(previous.has_value());

    std::vector<std::string> calls;
    FailingWriter writer(k, &calls);
    Lists again = SmallRun();
    EXPECT_EQ(world.Write(writer, again), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "VDK160819"), 0);
    // The document written before stays as it was.
    EXPECT_EQ(world.Output(), previous);
}

// A file that cannot be written is a failed run with one message naming the file and the
// reason; nothing is left behind and a folder at the target stays a folder.
TEST(Failure, AFileThatCannotBeWrittenIsReportedWithItsReason) {
    struct Case {
        const char* id;
        std::string target;  // relative to the test's folder
        bool folder_at_target;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder at the target", "out/out.xml", true,
         "ﾌｫﾙﾀﾞｰやﾃﾞﾊﾞｲｽなど、ﾌｧｲﾙではないものが指定されています。"},
        {"the folder missing", "no/such/folder/out.xml", false, "ﾌｫﾙﾀﾞｰが存在しません。"},
        {"a name longer than the system takes", "out/" + std::string(300, 'n') + ".xml", false,
         "ﾌｧｲﾙ名が長すぎます。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WriterWorld world;
        const std::string target = world.dir().File(c.target);
        if (c.folder_at_target) {
            std::filesystem::create_directory(target);
        }
        Lists lists = SmallRun();
        CKavHjn_G_XML writer(1);
        EXPECT_EQ(writer.WriteXml(target, 1, lists), 0);
        EXPECT_TRUE(writer.output_failed());
        EXPECT_EQ(world.ui().MessageTexts(),
                  std::vector<std::string>{"出力ﾌｧｲﾙを書き込めませんでした。\n" + target + "\n" +
                                           c.reason});
        EXPECT_EQ(world.OutputFolderEntries(), c.folder_at_target
                                                   ? std::vector<std::string>{"out.xml"}
                                                   : std::vector<std::string>{});
        std::error_code error;
        EXPECT_EQ(std::filesystem::is_directory(target, error), c.folder_at_target);
    }
}

// A database object whose control record cannot be read.
class UnreadableKanriJet : public CJetAccess {
public:
    short ReadKanri(S_KANRI*) override { return kJetDatabaseError; }
};

TEST(Failure, MessagesForAnUnreadableControlRecordAndNoOutputObject) {
    struct Case {
        const char* id;
        bool unreadable_kanri;
        bool no_output_object;
        const char* message;
    };
    const Case cases[] = {
        {"control_record", true, false, "管理ﾌｧｲﾙの読み込みに失敗しました。"},
        {"output_object", false, true, "ﾒﾓﾘが不足しています。"},
    };
    for (const Case& c : cases) {
        WriterWorld world("株式会社みどり農園",
                          c.unreadable_kanri ? std::make_unique<UnreadableKanriJet>() : nullptr);
        world.dir().Write("out/out.xml", "previous");
        Lists lists = SmallRun();
        std::vector<std::string> calls;
        FailingWriter writer(0, &calls, c.no_output_object);
        EXPECT_EQ(world.Write(writer, lists), 0) << c.id;
        EXPECT_TRUE(calls.empty()) << c.id;
        ASSERT_EQ(world.ui().MessageTexts(), std::vector<std::string>{c.message}) << c.id;
        const platform::MessageBoxRequest& box = world.ui().messages.front();
        EXPECT_EQ(box.caption, "法人税のヴァルド（減価償却）") << c.id;
        EXPECT_EQ(box.owner, 263412) << c.id;
        EXPECT_EQ(box.icon, platform::MbIcon::Exclamation) << c.id;
        EXPECT_EQ(world.Output(), "previous") << c.id;
    }
}

}  // namespace
