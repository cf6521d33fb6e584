// The output-file chooser's rules in both path forms: the save-file dialog's start name and
// file type, the completion of the chosen name, the folder part and the file-name test of an
// entered path, and the save-file dialog's hook.
#include <gtest/gtest.h>

#include <string>

#include "dialog/output_chooser.h"
#include "support/cp932.h"

namespace {

using dialog::kPosixPaths;
using dialog::kWindowsPaths;
using dialog::PathRules;

using testing_support::Sjis;

// Joined on unconverted: the Windows cases expect these same bytes even behind a folder in code
// page 932.
constexpr const char* kDefault = "法人税(減価償却用)_株式会社みどり農園_2023.xml";

// An entry that ends like a folder gets the default name appended, while an empty one, or one
// ending in a dot, is replaced by the default alone: "/data/out." loses its folder too. Under
// Windows rules a typed file name comes back in upper case, but "C:\data\" keeps its case. A final
// colon ends a folder there ("C:") and is part of the name under POSIX rules.
TEST(BrowseStart, StartNameAndFileTypeFromTheEntry) {
    struct Case {
        const char* id;
        PathRules rules;
        std::string path;
        std::string name;
        // 1 for an .xml name in either case or for the default name, 2 for another type or none.
        int index;
    };
    const std::string d = kDefault;
    const Case cases[] = {
        {"posix empty", kPosixPaths, "", d, 1},
        {"posix xml kept as typed", kPosixPaths, "/data/Out.Xml", "/data/Out.Xml", 1},
        {"posix other type", kPosixPaths, "/data/out.txt", "/data/out.txt", 2},
        {"posix folder", kPosixPaths, "/data/", "/data/" + d, 1},
        {"posix trailing dot", kPosixPaths, "/data/out.", d, 1},
        {"posix colon is a name", kPosixPaths, "/data/a:", "/data/a:", 2},
        {"windows xml upper-cased", kWindowsPaths, "c:\\data\\out.xml", "C:\\DATA\\OUT.XML", 1},
        {"windows other type", kWindowsPaths, "c:\\data\\out.txt", "C:\\DATA\\OUT.TXT", 2},
        {"windows folder", kWindowsPaths, "C:\\data\\", "C:\\data\\" + d, 1},
        {"windows drive", kWindowsPaths, "C:", "C:" + d, 1},
        {"windows trailing dot", kWindowsPaths, "C:\\data\\out.", d, 1},
        // ヂ is 0x83 0x61: its second byte is no 'a' to upper-case.
        {"windows double-byte kept", kWindowsPaths, Sjis("c:\\ヂ\\out.xml"),
         Sjis("C:\\ヂ\\OUT.XML"), 1},
        // The last-byte test is a plain byte test: 表 (0x95 0x5C) ends like a folder.
        {"windows plain byte test", kWindowsPaths, Sjis("C:\\表"), Sjis("C:\\表") + d, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const dialog::BrowseStart start = dialog::MakeBrowseStart(c.path, kDefault, c.rules);
        EXPECT_EQ(start.name, c.name);
        EXPECT_EQ(start.filter_index, c.index);
    }
}

// The function takes no path rules, so both separator styles share one table. A name without a dot
// gains ".xml", and a final dot is reused, giving "/data/out.xml" and not "out..xml". A dot
// anywhere else leaves the name alone, even one in a folder, as "/d.x/out" shows.
TEST(BrowseStart, ChosenNameIsCompleted) {
    struct Case {
        const char* chosen;
        const char* completed;
    };
    const Case cases[] = {
        {"/data/out", "/data/out.xml"},
        {"/data/out.", "/data/out.xml"},
        {"/d.x/out", "/d.x/out"},
        {"/data/out.txt", "/data/out.txt"},
        {"C:\\data\\out", "C:\\data\\out.xml"},
        {"C:\\data\\out.", "C:\\data\\out.xml"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog::CompleteChosenName(c.chosen), c.completed) << c.chosen;
    }
}

// The folder part runs up to and including the last separator; without one it is the first whole
// character, so "out.xml" gives "o" and a double-byte character is not split. A name is refused
// when the entry has no dot at all, holds a star, or has a dot right after a separator. The dot is
// looked for in the whole entry, which is why "/my.dir/report" passes.
TEST(EntryRules, FolderPartAndFileName) {
    struct Case {
        const char* id;
        PathRules rules;
        std::string entry;
        std::string folder;
        bool name_ok;
    };
    const Case cases[] = {
        {"posix plain", kPosixPaths, "/data/out.xml", "/data/", true},
        {"posix no dot", kPosixPaths, "/data/report", "/data/", false},
        {"posix dot in folder only", kPosixPaths, "/my.dir/report", "/my.dir/", true},
        {"posix star", kPosixPaths, "/data/*.xml", "/data/", false},
        {"posix name starting with a dot", kPosixPaths, "/data/.xml", "/data/", false},
        {"posix no separator", kPosixPaths, "out.xml", "o", true},
        {"posix first character multibyte", kPosixPaths, "表.xml", "表", true},
        {"windows plain", kWindowsPaths, "C:\\data\\out.xml", "C:\\data\\", true},
        {"windows backslash dot", kWindowsPaths, "C:\\data\\.xml", "C:\\data\\", false},
        // 表 is 0x95 0x5C: its second byte is neither the folder's end nor a "\." .
        {"windows folder ending in 表", kWindowsPaths, Sjis("C:\\表"), "C:\\", false},
        {"windows 表 before the dot", kWindowsPaths, Sjis("C:\\data\\表.xml"), "C:\\data\\", true},
        {"windows first character double-byte", kWindowsPaths, Sjis("表.xml"), Sjis("表"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(dialog::FolderPart(c.entry, c.rules), c.folder);
        EXPECT_EQ(dialog::FileNameAcceptable(c.entry, c.rules), c.name_ok);
    }
    EXPECT_TRUE(dialog::IsBlankEntry(""));
    EXPECT_TRUE(dialog::IsBlankEntry("   "));
    EXPECT_FALSE(dialog::IsBlankEntry(" a "));
    // Blank means empty or made of spaces; a tab counts as content.
    EXPECT_FALSE(dialog::IsBlankEntry("\t"));
}

TEST(SaveDialogHook, SetsTheFolderLabelOnInitialisationOnly) {
    platform::SaveFileRequest request;
    // The window keeps a pointer to the request, so the request is declared first and outlives it;
    // the label is read back from there.
    platform::SaveDialogWindow window(&request);
    // The other message has to come first: after WM_INITDIALOG the label is set, and an empty one
    // could no longer show that this call left it alone.
    EXPECT_EQ(dialog::SaveDlgHookProc(&window, platform::WM_KEYDOWN, 0, 0), 0);
    EXPECT_EQ(request.folder_label, "");
    EXPECT_EQ(dialog::SaveDlgHookProc(&window, platform::WM_INITDIALOG, 0, 0), 1);
    EXPECT_EQ(request.folder_label, "ファイルの場所(&I)");
}

}  // namespace
