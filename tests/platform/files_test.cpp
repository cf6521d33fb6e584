// Bounded whole-file reads (a plain file of the user's only, where others may plant one), the
// documents folder as the desktop reports it, and the private configuration folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::ReadError;
using testing_support::ScopedEnv;
using testing_support::TempDir;

// Each case goes through both ReadWholeFile and ReadOwnFile with the same path and bound, so the
// two expected columns show where they part. ReadWholeFile takes whatever can be read within the
// bound, while ReadOwnFile also refuses links, pipes, folders, devices and files of other users.
TEST(ReadWholeFile, BoundAndOwnPlainFilesOnly) {
    TempDir dir;
    const std::string file = dir.Write("file", "12345678");
    struct Case {
        const char* id;
        std::function<std::string()> make;  // the path to read; empty: skip the case
        std::size_t max_bytes;
        ReadError whole;  // ReadWholeFile's result
        ReadError own;    // ReadOwnFile's result
    };
    // Wraps a path known beforehand as a callable, so that plain paths and cases which must first
    // create something share one table. The makers run in the loop, not while the table is built.
    const auto path = [](std::string p) { return [p] { return p; }; };
    const Case cases[] = {
        {"within the bound", path(file), 100, ReadError::kNone, ReadError::kNone},
        {"exactly the bound", path(file), 8, ReadError::kNone, ReadError::kNone},
        {"one byte over", path(file), 7, ReadError::kTooLarge, ReadError::kTooLarge},
        {"missing", path(dir.File("missing")), 100, ReadError::kMissing, ReadError::kMissing},
        {"a folder", path(dir.path()), 100, ReadError::kUnreadable, ReadError::kNotOwnFile},
        {"an endless device", path("/dev/zero"), 1 << 20, ReadError::kTooLarge,
         ReadError::kNotOwnFile},
        {"a link to the user's own file",
         [&] {
             // The target is the user's own plain file and would pass by itself, so ReadOwnFile's
             // refusal comes from the link alone.
             fs::create_symlink(file, dir.File("link"));
             return dir.File("link");
         },
         100, ReadError::kNone, ReadError::kNotOwnFile},
        {"a dangling link",
         [&] {
             // ReadWholeFile follows the link and finds nothing, hence kMissing. ReadOwnFile
             // judges the link itself, so it reports kNotOwnFile even with no target.
             fs::create_symlink(dir.File("nowhere"), dir.File("dangling"));
             return dir.File("dangling");
         },
         100, ReadError::kMissing, ReadError::kNotOwnFile},
        {"a pipe nobody writes to",
         [&] {
             ::mkfifo(dir.File("fifo").c_str(), 0600);
             // An ordinary blocking open of a pipe for reading waits for a writer. None ever comes
             // here, so a reader that opened it that way would hang the test; ReadWholeFile is
             // expected to succeed instead.
             return dir.File("fifo");
         },
         100, ReadError::kNone, ReadError::kNotOwnFile},
        {"another user's file",
         [&] {
             const std::string other = dir.Write("other", "x");
             // Giving a file away needs root. Without root, or when chown fails, the empty path
             // makes the loop skip the case.
             return ::geteuid() == 0 && ::chown(other.c_str(), 65534, 65534) == 0 ? other : "";
         },
         100, ReadError::kNone, ReadError::kNotOwnFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string p = c.make();
        if (p.empty()) {
            std::printf("skipped \"%s\": needs root\n", c.id);
            continue;
        }
        // Starts as kNone and is shared by both calls, so for the folder the second call must
        // replace kUnreadable with kNotOwnFile.
        ReadError error = ReadError::kNone;
        // The returned value and the error must agree: there is content exactly when the error is
        // kNone.
        EXPECT_EQ(platform::ReadWholeFile(p, c.max_bytes, &error).has_value(),
                  c.whole == ReadError::kNone);
        EXPECT_EQ(error, c.whole);
        EXPECT_EQ(platform::ReadOwnFile(p, c.max_bytes, &error).has_value(),
                  c.own == ReadError::kNone);
        EXPECT_EQ(error, c.own);
    }
    // The error argument may be left out. The bound is inclusive: eight bytes under a bound of 8
    // come back complete.
    EXPECT_EQ(platform::ReadOwnFile(file, 8), "12345678");
    EXPECT_EQ(platform::DescribeReadError("/a/b.env", ReadError::kTooLarge, 1024),
              "/a/b.env: larger than 1024 bytes, not read");
}

TEST(DocumentsDirectory, AsTheDesktopReportsIt) {
    TempDir dir;
    const std::string home = dir.File("home");
    fs::create_directories(home + "/Documents");
    fs::create_directories(home + "/Belege");
    fs::create_directories(dir.File("abs dir"));
    fs::create_directories(home + "/.config");
    ScopedEnv home_env("HOME", home);
    // With this variable out of the way, the user-dirs file is looked for under $HOME/.config,
    // which is where the loop writes it.
    ScopedEnv config_env("XDG_CONFIG_HOME", std::nullopt);
    struct Case {
        const char* id;
        std::optional<std::string> env;  // XDG_DOCUMENTS_DIR
        std::string user_dirs;           // ~/.config/user-dirs.dirs; none when empty
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"the variable", dir.File("abs dir/"), "XDG_DOCUMENTS_DIR=\"$HOME/Belege\"\n",
         dir.File("abs dir")},
        {"the variable naming no folder", dir.File("missing"), "", std::nullopt},
        {"the user-dirs file, under $HOME", std::nullopt,
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n  XDG_DOCUMENTS_DIR=\"$HOME/Belege\"\n",
         home + "/Belege"},
        {"the user-dirs file, an absolute path with an escape", "",
         "XDG_DOCUMENTS_DIR=\"" + dir.File("abs\\ dir") + "\"\n", dir.File("abs dir")},
        {"the last entry counts", std::nullopt,
         "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DOCUMENTS_DIR=\"$HOME/Belege\"\n",
         home + "/Belege"},
        {"a relative entry is no entry", std::nullopt, "XDG_DOCUMENTS_DIR=\"Belege\"\n",
         home + "/Documents"},
        {"neither: ~/Documents", std::nullopt, "", home + "/Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedEnv docs("XDG_DOCUMENTS_DIR", c.env);
        // Clears what the previous case wrote, or a case without a file would still see the old
        // entry. Removing a file that isn't there is no error, so the first round works too.
        fs::remove(home + "/.config/user-dirs.dirs");
        if (!c.user_dirs.empty()) {
            dir.Write("home/.config/user-dirs.dirs", c.user_dirs);
        }
        EXPECT_EQ(platform::DocumentsDirectory(), c.expected);
    }
    fs::remove(home + "/.config/user-dirs.dirs");
    // fs::remove deletes a folder only when it is empty, which holds because nothing was written
    // into it. Belege still exists, but nothing names it any more.
    fs::remove(home + "/Documents");
    EXPECT_EQ(platform::DocumentsDirectory(), std::nullopt) << "no folder at all";
}

TEST(PrivateFolder, MadePrivateAndRefusedWhenPlanted) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("a/config"));
    // Uses lstat so that a link would be reported as itself and not as its target. On failure it
    // gives 0777 + 1 = 512, which no masked mode can equal, so a missing folder fails the
    // comparison.
    const auto mode = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0777u + 1;
    };
    // Made with its missing parents, all private.
    ASSERT_EQ(platform::PrivateFolder("Vorlane"), dir.File("a/config/Vorlane"));
    EXPECT_EQ(mode(dir.File("a/config/Vorlane")), 0700u);
    EXPECT_EQ(mode(dir.File("a/config")), 0700u);
    // One of the user's own left open to others is closed again.
    fs::permissions(dir.File("a/config/Vorlane"), fs::perms::all);
    ASSERT_TRUE(platform::PrivateFolder("Vorlane"));
    EXPECT_EQ(mode(dir.File("a/config/Vorlane")), 0700u);
    // A link in its place, even to a folder of the user's, is refused and left.
    fs::create_directory(dir.File("elsewhere"));
    fs::create_directory_symlink(dir.File("elsewhere"), dir.File("a/config/Linked"));
    EXPECT_EQ(platform::PrivateFolder("Linked"), std::nullopt);
    // is_symlink looks at the entry itself, so this proves the link was neither removed nor
    // replaced by a real folder.
    EXPECT_TRUE(fs::is_symlink(dir.File("a/config/Linked")));
    // Another user's folder is refused.
    if (::geteuid() == 0) {
        fs::create_directory(dir.File("a/config/Theirs"));
        // Must succeed before going on: a folder still owned by the user would be accepted, and
        // the next check would fail for the wrong reason.
        ASSERT_EQ(::chown(dir.File("a/config/Theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(platform::PrivateFolder("Theirs"), std::nullopt);
    } else {
        std::printf("skipped another user's folder: needs root\n");
    }
}

}  // namespace
