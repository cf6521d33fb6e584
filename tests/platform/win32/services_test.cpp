// The Windows services under the platform headers, against the system itself: the texts of
// code page 932, the full-width mapping next to our table, profiles, markers, the launching
// window, output files, folders, the start-up checks' queries and global memory.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/files.h"
#include "platform/fullwidth.h"
#include "platform/global_memory.h"
#include "platform/host_window.h"
#include "platform/named_marker.h"
#include "platform/output_file.h"
#include "platform/profile.h"
#include "platform/system_info.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/cp932.h"
#include "support/current_directory.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Sjis;
using testing_support::TempDir;

// --- code page 932 ------------------------------------------------------------------------

TEST(Win32Text, ConvertsByCodePage932AndRefusesWhatItLacks) {
    // Where code page 932 differs from plain Shift_JIS: wave dash, minus, not sign, NEC signs.
    struct Case {
        const char* utf8;
        const char* cp932;
    };
    // Each pair is checked in both directions, so an entry that converts one way but comes back as
    // another character would fail.
    const Case cases[] = {{"～", "\x81\x60"}, {"－", "\x81\x7C"}, {"￢", "\x81\xCA"},
                          {"①", "\x87\x40"},  {"ｱ", "\xB1"},      {"\\", "\\"},
                          {"表", "\x95\x5C"}};
    for (const Case& c : cases) {
        EXPECT_EQ(platform::Utf8ToCp932(c.utf8), std::string(c.cp932)) << c.utf8;
        EXPECT_EQ(platform::Cp932ToUtf8(c.cp932), std::string(c.utf8)) << c.utf8;
    }
    // No best fit: a character the code page lacks is refused, not replaced.
    for (const char* lacking : {"¥", "é", "😀", "\xED\xA0\x80"}) {
        // The last string is the surrogate U+D800 written in UTF-8 form. That is not valid UTF-8,
        // so it is refused as malformed input rather than as a character the code page lacks.
        EXPECT_EQ(platform::Utf8ToCp932(lacking), std::nullopt) << lacking;
    }
    // 0x82 is a lead byte: first it stands at the end, then before 0x20, which cannot be a second
    // byte. 0x80, 0xA0 and 0xFD start no double-byte character and lie outside the half-width
    // kana, 0xA1 to 0xDF.
    for (const char* invalid : {"\x82", "a\x82\x20", "\x80", "\xA0", "\xFD"}) {
        EXPECT_EQ(platform::Cp932ToUtf8(invalid), std::nullopt);
    }
    // Only the broken lead byte turns into U+FFFD. The space after it is kept, and reading goes on
    // from there, so 0x95 0x5C is still taken as one character.
    EXPECT_EQ(platform::Cp932ToUtf8Lossy("a\x82\x20"
                                         "\x95\x5C"),
              "a\xEF\xBF\xBD 表");
}

// The system's mapping, asked directly, agrees with our table wherever it gives a full-width
// double-byte character; and it gives one for letters, digits and kana at least.
TEST(Win32FullWidth, TheSystemMappingAgreesWithOurTable) {
    // Counts the bytes for which the system gave a usable answer; without it the loop could pass
    // having compared nothing.
    int answered = 0;
    for (int b = 0x20; b <= 0xDF; ++b) {
        const auto c = static_cast<unsigned char>(b);
        // Zero means that our table has no full-width form for this byte, so there is nothing to
        // compare.
        if (platform::FullWidthOf(c) == 0) {
            continue;
        }
        const char in[1] = {static_cast<char>(c)};
        char out[8] = {};
        // LCMapStringA reads and writes in the code page of the given locale, so a comparison with
        // CP932 bytes needs a Japanese system locale. The input has no closing NUL; its length of
        // 1 is passed instead.
        const int n = ::LCMapStringA(::GetSystemDefaultLCID(), LCMAP_FULLWIDTH, in, 1, out, 8);
        const std::string table = platform::FullWidthByTable(std::string(1, static_cast<char>(c)));
        // An answer that is not one double-byte character is left out of the direct comparison.
        // ToFullWidth below must still give the table's result for that byte.
        if (n == 2 && platform::IsSjisLeadByte(static_cast<unsigned char>(out[0]))) {
            EXPECT_EQ(std::string(out, 2), table) << "byte 0x" << std::hex << b;
            ++answered;
        }
        EXPECT_EQ(platform::ToFullWidth(std::string(1, static_cast<char>(c))), table)
            << "byte 0x" << std::hex << b;
    }
    // The least number of answers is 112: 26 letters in two cases, ten digits and 50 kana.
    EXPECT_GE(answered, 26 * 2 + 10 + 50);
    // A voiced mark is a byte of its own after its kana, and the two can join into one full-width
    // character. The loop above converts single bytes and cannot show this, so whole strings are
    // compared here.
    for (const char* kana : {"ｶﾞ", "ﾊﾟ", "ｳﾞ", "ｱｵﾊﾞ牧場"}) {
        EXPECT_EQ(platform::ToFullWidth(Sjis(kana)), platform::FullWidthByTable(Sjis(kana)))
            << kana;
    }
}

// --- profiles -----------------------------------------------------------------------------

TEST(Win32Profile, ReadsThroughTheSystem) {
    const TempDir dir;
    // The file is written in CP932 with blanks around the equals sign and the value, and with one
    // value in quotes, to show what a reader gets back: "2" without blanks and the company name
    // without its quotes.
    const std::string ini =
        dir.Write("k.ini", Sjis("[Level]\r\nKavhjn = 2 \r\n[名前]\r\n会社=\"ｱｵﾊﾞ\"\r\n"));
    char out[64];
    // Section and key are asked for in another case than the file has them, and are still found.
    EXPECT_EQ(
        platform::GetPrivateProfileString("level", "KAVHJN", "1", out, sizeof out, ini.c_str()),
        1u);
    EXPECT_STREQ(out, "2");
    EXPECT_EQ(platform::ReadProfileString(ini, Sjis("名前"), Sjis("会社"), ""), Sjis("ｱｵﾊﾞ"));
    EXPECT_EQ(platform::ReadProfileString(ini, "Level", "missing", "dflt"), "dflt");
    EXPECT_EQ(platform::ReadProfileString(dir.File("none.ini"), "Level", "Kavhjn", "1"), "1");
    // A buffer of two bytes is just enough for "2" and its NUL, so the value arrives whole and the
    // count is 1.
    EXPECT_EQ(platform::GetPrivateProfileString("Level", "Kavhjn", "1", out, 2, ini.c_str()), 1u);

    // A bare name is the current directory's file, not the Windows folder's.
    const testing_support::ScopedCurrentDirectory in_dir(dir.path());
    // in_dir is declared after dir and so destroyed before it. The order matters because Windows
    // does not remove a folder that is a process's current directory.
    ASSERT_TRUE(in_dir.ok());
    EXPECT_EQ(platform::ReadProfileString("k.ini", "Level", "Kavhjn", "1"), "2");
}

// --- markers ------------------------------------------------------------------------------

std::string MarkerName(const char* base) {
    // Named objects are visible to other processes, so the process id keeps parallel test runs,
    // and a program using the plain name, out of each other's way.
    return std::string(base) + "-test-" + std::to_string(::GetCurrentProcessId());
}

TEST(Win32NamedMarker, IsANamedMutexWithOneHolder) {
    const std::string name = MarkerName("OfficeCheckKav");
    EXPECT_FALSE(platform::NamedMarker::Open(name));
    platform::NamedMarker marker = platform::NamedMarker::Create(name);
    ASSERT_TRUE(marker);
    // Open is a question and must not keep the mutex alive: if it held on to a handle, the check
    // after marker.Close() would still find the name.
    EXPECT_TRUE(platform::NamedMarker::Open(name));
    EXPECT_FALSE(platform::NamedMarker::Create(name)) << "a second holder is refused";
    // Asks the system directly, past our own class. This handle has to be closed before the marker
    // is, since a mutex exists until its last handle is closed.
    const HANDLE raw = ::OpenMutexA(SYNCHRONIZE, 0, name.c_str());
    EXPECT_NE(raw, nullptr) << "the system sees the mutex";
    ::CloseHandle(raw);
    marker.Close();
    EXPECT_FALSE(platform::NamedMarker::Open(name));
    for (const std::string& bad : {std::string(), std::string(81, 'x')}) {
        EXPECT_FALSE(platform::NamedMarker::Create(bad));
        EXPECT_FALSE(platform::NamedMarker::Open(bad));
    }
}

// A holder that is killed gives its marker up: the test program runs itself as the holder.
TEST(Win32NamedMarker, VanishesWhenItsHolderIsKilled) {
    constexpr const char* kHolderVariable = "KAVTEST_MARKER_HOLDER";
    // Set in the child process only. The same test body then plays the holder: it takes the marker
    // and sleeps until killed, or, if it cannot get the marker, ends at once and leaves the parent
    // to time out.
    if (const auto held = platform::GetEnvNonEmpty(kHolderVariable)) {
        const platform::NamedMarker marker = platform::NamedMarker::Create(*held);
        ::Sleep(marker ? INFINITE : 0);  // the holder: waits to be killed
        return;
    }
    const std::string name = MarkerName("VorlaneYM10");
    // The variable has to be set before CreateProcessA, because the child gets a copy of this
    // process's environment when it starts.
    ASSERT_TRUE(platform::SetEnv(kHolderVariable, name));
    char exe[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
    // The quotes keep a program path with blanks in one piece, and the filter makes the child run
    // this one test and nothing else.
    std::string command = std::string("\"") + exe +
                          "\" --gtest_filter=Win32NamedMarker.VanishesWhenItsHolderIsKilled";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, 0,
                                          CREATE_NO_WINDOW, nullptr, nullptr, &startup, &child);
    // Cleared before the assertion, so that even a failed start does not leave it set; a later run
    // of this test in the same process would otherwise take itself for the holder. GetEnvNonEmpty
    // treats the empty value as not set.
    platform::SetEnv(kHolderVariable, "");
    ASSERT_TRUE(started);
    bool held = false;
    for (int i = 0; i < 200 && !held; ++i) {  // at most 10 s for the child to start
        held = platform::NamedMarker::Open(name);
        if (!held) {
            ::Sleep(50);
        }
    }
    // Must not be an ASSERT: that would leave the test before TerminateProcess and the holder
    // would sleep on for good.
    EXPECT_TRUE(held);
    EXPECT_FALSE(platform::NamedMarker::Create(name));
    ::TerminateProcess(child.hProcess, 9);
    ::WaitForSingleObject(child.hProcess, 10000);
    ::CloseHandle(child.hThread);
    ::CloseHandle(child.hProcess);
    // TerminateProcess can return before the process has ended, so the wait above comes first;
    // after it the system has closed the child's handles and the name is free.
    EXPECT_FALSE(platform::NamedMarker::Open(name));
    EXPECT_TRUE(platform::NamedMarker::Create(name)) << "free again";
}

// The bookkeeping product holds its marker as a file mapping: that name counts as held.
TEST(Win32NamedMarker, ANameHeldByAnotherKindOfObjectCountsAsHeld) {
    const std::string name = MarkerName("VorlaneYM10");
    // INVALID_HANDLE_VALUE asks for a mapping backed by the paging file, with no file on disk.
    // Mappings and mutexes share one namespace in Windows, so opening this name as a mutex fails
    // with another error than a missing name does, and that error has to count as held.
    const HANDLE mapping =
        ::CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 256, name.c_str());
    ASSERT_NE(mapping, nullptr);
    EXPECT_TRUE(platform::NamedMarker::Open(name));
    EXPECT_FALSE(platform::NamedMarker::Create(name));
    ::CloseHandle(mapping);
    EXPECT_FALSE(platform::NamedMarker::Open(name));
}

// --- the launching window -----------------------------------------------------------------

TEST(Win32HostWindow, CallsReachARealWindow) {
    // STATIC is a class the system provides, so none has to be registered. The window belongs to
    // this thread, and so posted messages land in the queue that PeekMessageA reads below.
    const HWND window = ::CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                          nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The platform's handle is a plain number; the check after the cast makes sure that the
    // window's value survives as a positive one.
    const auto hwnd = static_cast<platform::Hwnd>(reinterpret_cast<std::intptr_t>(window));
    ASSERT_GT(hwnd, 0);

    // The result means success, not the former state: the Windows function of the same name
    // returns 0 for a window that was enabled, while this one gives 1 both when disabling and when
    // enabling.
    EXPECT_EQ(platform::EnableWindow(hwnd, 0), 1);
    EXPECT_FALSE(::IsWindowEnabled(window));
    EXPECT_EQ(platform::EnableWindow(hwnd, 1), 1);
    EXPECT_TRUE(::IsWindowEnabled(window));

    EXPECT_EQ(platform::PostMessageA(hwnd, 33000, -7, 2), 1);
    MSG msg{};
    ASSERT_TRUE(::PeekMessageA(&msg, window, 33000, 33000, PM_REMOVE));
    // wParam is unsigned and 64 bits wide in a 64-bit program. Widened without its sign, -7 would
    // arrive as 4294967289.
    EXPECT_EQ(static_cast<std::int64_t>(msg.wParam), -7) << "wParam keeps its sign";
    EXPECT_EQ(msg.lParam, 2);

    ::DestroyWindow(window);
    EXPECT_EQ(platform::EnableWindow(hwnd, 0), 0) << "a stale handle fails quietly";
    EXPECT_EQ(platform::PostMessageA(hwnd, 33000, 1, 0), 0);
    EXPECT_EQ(platform::EnableWindow(0, 0), 0);
}

// --- output files -------------------------------------------------------------------------

TEST(Win32OutputFile, ReplacesOnlyWhenCommitted) {
    const TempDir dir;
    const std::string target = dir.Write("out.xml", "old");
    {
        // The inner block ends the object's life without a Commit, which must have the effect of
        // Abandon: the target still reads "old".
        platform::OutputFile file;
        ASSERT_TRUE(file.Open(target));
        // Lying in one folder keeps both files on one volume, where the finished file can take the
        // target's place by a rename instead of a copy.
        EXPECT_EQ(platform::FindLastSeparator(file.temporary_path()),
                  platform::FindLastSeparator(target))
            << "the temporary file is beside the target";
        ASSERT_TRUE(file.Write("new"));
        // Abandoned by going away.
    }
    EXPECT_EQ(platform::ReadFile(target), "old");

    platform::OutputFile file;
    ASSERT_TRUE(file.Open(target));
    // Taken before Commit, so that the disappearance of that very file can be checked afterwards.
    const std::string temp = file.temporary_path();
    ASSERT_TRUE(file.Write(std::string(200000, 'x')));
    EXPECT_TRUE(file.Commit());
    EXPECT_EQ(platform::ReadFile(target), std::string(200000, 'x'));
    EXPECT_FALSE(platform::FileExists(temp));
}

TEST(Win32OutputFile, AFolderInTheTargetsPlaceIsRefusedAtOnce) {
    const TempDir dir;
    const std::string folder = dir.File("folder.xml");
    ASSERT_TRUE(platform::CreateDirectories(folder));
    platform::OutputFile file;
    const platform::FileResult result = file.Open(folder);
    EXPECT_FALSE(result);
    EXPECT_NE(result.description.find(folder), std::string::npos) << result.description;
    EXPECT_FALSE(file.is_open());
    // The refusal must not touch the folder in the target's place. The last check shows that Open
    // does not create missing parent folders either.
    EXPECT_TRUE(platform::DirectoryExists(folder));
    EXPECT_FALSE(platform::OutputFile().Open(dir.File("no\\such\\folder\\x.xml")));
}

// --- paths and folders ---------------------------------------------------------------------

TEST(Win32Files, PathsFollowTheDoubleByteRule) {
    const std::string hyou = "C:\\" + Sjis("表");  // 0x95 0x5C: no separator at its end
    EXPECT_FALSE(platform::EndsWithSeparator(hyou));
    EXPECT_TRUE(platform::EndsWithSeparator(hyou + "\\"));
    EXPECT_TRUE(platform::EndsWithSeparator("C:/"));
    // Judged byte by byte, the path would seem to end in a backslash and JoinPath would leave the
    // separator out, giving a wrong file name.
    EXPECT_EQ(platform::JoinPath(hyou, "a.xml"), hyou + "\\a.xml");
    // The five bytes are C, colon, backslash, 0x95, 0x5C. The last separator is at index 2; a
    // search from the end that ignores double-byte characters would stop at index 4.
    EXPECT_EQ(platform::FindLastSeparator(hyou), 2u);
    for (const char* absolute : {"C:\\x", "c:/x", "\\\\server\\share", "\\x", "/x"}) {
        EXPECT_TRUE(platform::IsAbsolutePath(absolute)) << absolute;
    }
    // "C:x" counts as relative because it starts from the current folder of drive C, whereas "\x"
    // above counts as absolute although it names no drive.
    for (const char* relative : {"", "x", "C:x", "..\\x"}) {
        EXPECT_FALSE(platform::IsAbsolutePath(relative)) << relative;
    }
}

TEST(Win32Files, FoldersComeFromTheSystem) {
    const std::optional<std::string> documents = platform::DocumentsDirectory();
    ASSERT_TRUE(documents);
    EXPECT_TRUE(platform::IsAbsolutePath(*documents));
    EXPECT_FALSE(platform::EndsWithSeparator(*documents));
    EXPECT_TRUE(platform::IsAbsolutePath(platform::AppDataDirectory()));
    EXPECT_TRUE(platform::DirectoryExists(platform::TempDirectory()));

    const std::string exe_folder = platform::ExecutableFolder();
    // Ties the test to the name of its own program: built as anything but platform_tests.exe, it
    // fails here.
    EXPECT_TRUE(platform::FileExists(platform::JoinPath(exe_folder, "platform_tests.exe")))
        << exe_folder;

    const TempDir dir;
    // The second byte of both 表 and ソ is 0x5C. Creating the levels one after another has to split
    // at the two real backslashes and not inside a character.
    const std::string nested = dir.File(Sjis("表\\ソ\\x"));
    EXPECT_TRUE(platform::CreateDirectories(nested));
    EXPECT_TRUE(platform::DirectoryExists(nested));
    const std::string file = dir.Write("f.txt", "abc");
    EXPECT_TRUE(platform::RegularFileExists(file));
    EXPECT_FALSE(platform::RegularFileExists(nested));
    EXPECT_TRUE(platform::SameFile(file, dir.File(".\\f.txt")));
    EXPECT_FALSE(platform::SameFile(file, nested));
    // Here the bound cuts: ReadFile returns the first two bytes, while ReadWholeFile and
    // ReadOwnFile refuse a file that is too large.
    EXPECT_EQ(platform::ReadFile(file, 2), "ab");

    ASSERT_TRUE(platform::SetEnv("KAVTEST_WIN32_VAR", Sjis("表")));
    EXPECT_EQ(platform::GetEnv("KAVTEST_WIN32_VAR"), Sjis("表"));
}

// --- the start-up checks' queries ---------------------------------------------------------

TEST(Win32SystemInfo, AnswersFromTheSystem) {
    // Holds when the tests are run from a folder on a local fixed disk; the next line likewise
    // counts on there being no usable drive Q.
    EXPECT_EQ(platform::GetDriveKind(platform::CurrentDirectory()), platform::DriveKind::Fixed);
    EXPECT_EQ(platform::GetDriveKind("Q:\\no\\such\\folder"), platform::DriveKind::Unusable);
    const std::optional<std::uint64_t> memory = platform::AvailableMemoryBytes();
    ASSERT_TRUE(memory);
    EXPECT_GT(*memory, 5u * 1024 * 1024);
    const std::optional<int> year = platform::LocalYearNow();
    ASSERT_TRUE(year);
    // The expected year is worked out from the present time by the other function, so no year is
    // written into the test.
    EXPECT_EQ(year, platform::LocalYear(std::time(nullptr)));
}

// --- global memory ------------------------------------------------------------------------

TEST(Win32GlobalMemory, MovableZeroFilledBlocks) {
    const platform::HGLOBAL block = platform::GlobalAlloc(30000);
    ASSERT_NE(block, nullptr);
    // The system may round a block up, so its size is at least what was asked for, not exactly
    // that.
    EXPECT_GE(platform::GlobalSize(block), 30000u);
    auto* bytes = static_cast<unsigned char*>(platform::GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[29999], 0);
    // The block now has a lock count of two and the address stays the same. The first unlock
    // brings the count to one and returns true; the second brings it to zero and returns false,
    // which means unlocked, not failed.
    EXPECT_EQ(platform::GlobalLock(block), bytes) << "locks nest";
    EXPECT_TRUE(platform::GlobalUnlock(block)) << "still locked once";
    EXPECT_FALSE(platform::GlobalUnlock(block));
    platform::GlobalFree(block);
    EXPECT_EQ(platform::GlobalLock(nullptr), nullptr);
    platform::GlobalFree(nullptr);

    platform::GlobalBlock empty(0);
    // Windows answers a request for zero movable bytes with a discarded block, whose lock gives
    // null. GlobalBlock has to avoid that, so that callers with nothing to store still get a
    // pointer.
    EXPECT_NE(empty.Lock(), nullptr) << "an empty block can be locked too";
}

}  // namespace
