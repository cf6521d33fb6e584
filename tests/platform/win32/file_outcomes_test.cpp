// The Windows side of the output file's outcomes, the bounded reads, the user's folders and
// the markers' refusals, against the system itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/named_marker.h"
#include "platform/output_file.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/cp932.h"
#include "support/temp_dir.h"

namespace {

using platform::FileError;
using platform::ReadError;
using testing_support::TempDir;

// A handle that another program would hold on a file: shared for reading and writing, not for
// deleting (as a writer holds its temporary file), closed when it goes.
class HeldOpen {
public:
    // Leaving out FILE_SHARE_DELETE is the point of this class: while the handle is open, Windows
    // refuses to delete, rename or replace the file with a sharing violation, though others may
    // still read and write it. OPEN_EXISTING creates nothing, so a wrong path shows as ok() being
    // false.
    explicit HeldOpen(const std::string& path)
        : handle_(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~HeldOpen() { Close(); }
    // A copy would hold the same handle, and the second destructor would close a handle value that
    // the system may have given out again.
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    // CreateFileA reports failure as INVALID_HANDLE_VALUE, not as null, so a plain null test would
    // take a failed open for a good one.
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (ok()) {
            ::CloseHandle(handle_);
            // Resetting the handle lets a test call Close() early and the destructor call it again
            // without a second CloseHandle.
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    HANDLE handle_;
};

// The process id keeps two test programs running at the same time from meeting in the names of
// markers and folders that they share.
std::string Unique(const char* what) {
    return std::string("kavtest-") + std::to_string(::GetCurrentProcessId()) + "-" + what;
}

// A refused target is reported by Open itself, with an error that tells the cases apart, so a
// caller learns of it before writing anything.
TEST(Win32OutputFile, RefusedTargetsSayWhatKind) {
    const TempDir dir;
    const std::string folder = dir.File("folder.xml");
    ASSERT_TRUE(platform::CreateDirectories(folder));
    const std::string read_only = dir.Write("read-only.xml", "old");
    ASSERT_TRUE(::SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    struct Case {
        std::string target;
        FileError kind;
    };
    // Two rows differ from what the path alone suggests: the name ending in a separator does not
    // exist, yet gives NotAFile rather than NotFound, and the missing parent folder gives NotFound
    // because Open does not create it. The characters ?, < and > cannot stand in a Windows file
    // name.
    const Case cases[] = {
        {folder, FileError::NotAFile},
        {read_only, FileError::ReadOnlyFile},
        {dir.File("no\\such\\folder\\x.xml"), FileError::NotFound},
        {dir.File("ends-in-a-separator\\"), FileError::NotAFile},
        {dir.File("a?b.xml"), FileError::InvalidName},
        {dir.File("a<b>.xml"), FileError::InvalidName},
    };
    for (const Case& c : cases) {
        platform::OutputFile file;
        const platform::FileResult result = file.Open(c.target);
        EXPECT_FALSE(result) << c.target;
        EXPECT_EQ(result.error, c.kind) << c.target << ": " << result.description;
        EXPECT_FALSE(file.is_open());
    }
    // The refused Open must leave the content as it was. The attribute is taken off afterwards
    // because Windows does not delete a read-only file.
    EXPECT_EQ(platform::ReadFile(read_only), "old");
    ::SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);  // for the clean-up
    EXPECT_TRUE(platform::CheckOutputTarget(dir.File("new.xml")));
    EXPECT_FALSE(platform::FileExists(dir.File("new.xml"))) << "the check leaves nothing";
}

TEST(Win32OutputFile, ATargetHeldOpenWithoutDeleteSharingKeepsItsContent) {
    const TempDir dir;
    const std::string target = dir.Write("out.xml", "old");
    platform::OutputFile file;
    ASSERT_TRUE(file.Open(target));
    const std::string temp = file.temporary_path();
    ASSERT_TRUE(file.Write("new"));
    // The reader comes after Open and Write have succeeded, so the replacement in Commit is the
    // step that meets the sharing violation.
    HeldOpen reader(target);
    ASSERT_TRUE(reader.ok());
    const platform::FileResult result = file.Commit();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.error, FileError::InUse) << result.description;
    EXPECT_NE(result.system_code, 0);
    EXPECT_NE(result.description.find(target), std::string::npos) << result.description;
    reader.Close();
    EXPECT_EQ(platform::ReadFile(target), "old");
    // A failed Commit cleans up after itself: the target keeps "old" and the temporary file is
    // gone, with no call to Abandon.
    EXPECT_FALSE(platform::FileExists(temp));
}

// Open clears old temporary files of its target by trying to delete them, and a writer's own open
// handle is what protects its file. The test goes through the three cases: no holder, a holder,
// and a name of another form.
TEST(Win32OutputFile, OnlyTheLeftoversOfGoneWritersAreRemoved) {
    const TempDir dir;
    const std::string target = dir.File("out.xml");
    const std::string gone = dir.Write(".out.xml.0badcafe.tmp", "killed run");
    const std::string live = dir.Write(".out.xml.1234abcd.tmp", "running writer");
    // The middle part of the other two names is eight hexadecimal digits; "notours" is not, so
    // this file must survive although nobody holds it open.
    const std::string other = dir.Write(".out.xml.notours.tmp", "not a temporary name");
    // This handle plays the running writer: without delete sharing, the removal of the file fails
    // for as long as it is open.
    HeldOpen writer(live);
    ASSERT_TRUE(writer.ok());

    platform::OutputFile first;
    ASSERT_TRUE(first.Open(target));
    EXPECT_FALSE(platform::FileExists(gone));
    EXPECT_TRUE(platform::FileExists(live));
    EXPECT_TRUE(platform::FileExists(other));
    // A second writer of the same target leaves the first one's file alone.
    platform::OutputFile second;
    // This Open clears leftovers too, while the first writer's temporary file lies in the same
    // folder; it survives because the first writer still has it open.
    ASSERT_TRUE(second.Open(target));
    EXPECT_TRUE(platform::FileExists(first.temporary_path()));
    ASSERT_TRUE(first.Write("first"));
    EXPECT_TRUE(first.Commit());
    second.Abandon();
    EXPECT_EQ(platform::ReadFile(target), "first");

    writer.Close();  // the writer ends: its file is a leftover now
    platform::OutputFile third;
    ASSERT_TRUE(third.Open(target));
    EXPECT_FALSE(platform::FileExists(live));
}

TEST(Win32OutputFile, AHiddenTargetStaysHidden) {
    const TempDir dir;
    const std::string target = dir.Write("hidden.xml", "old");
    ASSERT_TRUE(::SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
    platform::OutputFile file;
    ASSERT_TRUE(file.Open(target));
    ASSERT_TRUE(file.Write("new"));
    // Commit puts a new file in the target's place, so the hidden attribute has to be carried over
    // to it; otherwise the file would become visible after the first save.
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(platform::ReadFile(target), "new");
    EXPECT_NE(::GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(Win32Files, BoundedReadsAndOwnPlainFilesOnly) {
    const TempDir dir;
    const std::string file = dir.Write("eight.txt", "12345678");
    const std::string folder = dir.File("folder");
    ASSERT_TRUE(platform::CreateDirectories(folder));
    struct Case {
        std::string path;
        std::size_t max_bytes;
        ReadError whole;
        ReadError own;
    };
    // The bound is inclusive: eight bytes pass with a bound of 8, and with 7 the read is refused
    // instead of cut. The folder row is where the two functions differ, one finding it unreadable
    // and the other saying it is no file of one's own.
    const Case cases[] = {
        {file, 8, ReadError::kNone, ReadError::kNone},
        {file, 7, ReadError::kTooLarge, ReadError::kTooLarge},
        {dir.File("missing.txt"), 8, ReadError::kMissing, ReadError::kMissing},
        {dir.File("no\\such\\x.txt"), 8, ReadError::kMissing, ReadError::kMissing},
        {folder, 8, ReadError::kUnreadable, ReadError::kNotOwnFile},
        {"", 8, ReadError::kMissing, ReadError::kMissing},
    };
    for (const Case& c : cases) {
        ReadError error = ReadError::kNone;
        EXPECT_EQ(platform::ReadWholeFile(c.path, c.max_bytes, &error).has_value(),
                  c.whole == ReadError::kNone)
            << c.path;
        EXPECT_EQ(error, c.whole) << c.path;
        // The same error variable serves both calls, so in the folder row this one has to
        // overwrite kUnreadable with kNotOwnFile.
        EXPECT_EQ(platform::ReadOwnFile(c.path, c.max_bytes, &error).has_value(),
                  c.own == ReadError::kNone)
            << c.path;
        EXPECT_EQ(error, c.own) << c.path;
    }
    EXPECT_EQ(platform::ReadOwnFile(file, 8), "12345678");
    // The message names a native (CP932) path in UTF-8, as every message is.
    EXPECT_EQ(platform::DescribeReadError(testing_support::Sjis("表.ini"), ReadError::kMissing, 8),
              "表.ini: no such file");
    // A symbolic link is read, but never as one's own file. (Where the system lets this user
    // make one that leads anywhere: Wine's lead nowhere from Linux's side.)
    const std::string link = dir.File("link.txt");
    // Creating a symbolic link needs a right that many Windows accounts lack. If it fails, or the
    // link does not lead to the file, the check is skipped rather than failed.
    if (::CreateSymbolicLinkA(link.c_str(), file.c_str(), 0) &&
        platform::ReadWholeFile(link, 8) == "12345678") {
        ReadError error = ReadError::kNone;
        EXPECT_FALSE(platform::ReadOwnFile(link, 8, &error));
        EXPECT_EQ(error, ReadError::kNotOwnFile);
    }
}

TEST(Win32Files, TheUsersFoldersComeFromTheShell) {
    const std::string name = Unique("private");
    const std::optional<std::string> folder = platform::PrivateFolder(name);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, platform::JoinPath(platform::AppDataDirectory(), name));
    EXPECT_TRUE(platform::DirectoryExists(*folder));
    // The folder exists by now, and that must count as success with the same path, not as a
    // failure to create it.
    EXPECT_EQ(platform::PrivateFolder(name), folder) << "found again";
    ::RemoveDirectoryA(folder->c_str());
    EXPECT_EQ(platform::PrivateFolder(""), std::nullopt);

    const std::optional<std::string> documents = platform::DocumentsDirectory();
    ASSERT_TRUE(documents);
    EXPECT_TRUE(platform::DirectoryExists(*documents));
    // Markers and windows need no folder of their own on Windows.
    EXPECT_EQ(platform::PrivateRuntimeFolder(), std::nullopt);
    platform::IgnoreWriteSignals();
}

TEST(Win32NamedMarker, ARefusalSaysWhy) {
    const std::string name = Unique("refusal");
    // Starting from Unavailable shows that a successful Create writes None and does not merely
    // leave the variable alone.
    platform::MarkerRefusal refusal = platform::MarkerRefusal::Unavailable;
    platform::NamedMarker first = platform::NamedMarker::Create(name, &refusal);
    ASSERT_TRUE(first);
    EXPECT_EQ(refusal, platform::MarkerRefusal::None);
    EXPECT_FALSE(platform::NamedMarker::Create(name, &refusal));
    EXPECT_EQ(refusal, platform::MarkerRefusal::HeldAlready);
    // The unusable names are an empty one, one of 81 characters, and two with a separator. They
    // give Unavailable, so a caller can tell them from a marker that somebody holds.
    for (const std::string& unusable :
         {std::string(), std::string(81, 'x'), std::string("Global\\x"), std::string("a/b")}) {
        EXPECT_FALSE(platform::NamedMarker::Create(unusable, &refusal)) << unusable;
        EXPECT_EQ(refusal, platform::MarkerRefusal::Unavailable) << unusable;
    }
    first.Close();
    EXPECT_TRUE(platform::NamedMarker::Create(name, &refusal));
}

TEST(Win32Profile, AProfileLargerThanTheBoundGivesItsDefaults) {
    const TempDir dir;
    const std::string small = dir.Write("small.ini", "[Output]\nReport=1\n");
    // The setting stands in the first 18 bytes, well inside the bound, and the comment characters
    // push the size past it. Getting the default therefore shows that the whole file is refused,
    // not read up to the bound.
    const std::string large = dir.Write(
        "large.ini", "[Output]\nReport=1\n" + std::string(platform::kProfileMaxBytes, ';'));
    EXPECT_EQ(platform::ReadProfileString(small, "Output", "Report", "0"), "1");
    // The default goes through the same trimming as a value: " 0 " comes back as "0". The call
    // below returns 1, the length without the closing NUL.
    EXPECT_EQ(platform::ReadProfileString(large, "Output", "Report", " 0 "), "0");
    char out[8] = {};
    EXPECT_EQ(
        platform::GetPrivateProfileString("Output", "Report", "0", out, sizeof out, large.c_str()),
        1u);
    EXPECT_STREQ(out, "0");
}

}  // namespace
