// Hostile files handed to kavjet check and kavreport: entity expansion, very many attributes,
// endless devices, pipes, links to them, files beyond the bound, huge texts. Each is refused at
// once with its reason, nothing is written and nothing waits. Then kavreport's own outcomes:
// an output that is the input (through another name or a link), no memory left, a file-size
// limit.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "kavschema/schema.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kKavjet = std::string(KAV_PROG_DIR) + "/kavjet";

struct Outcome {
    int status = -1;  // exit status; 124 when it had to be stopped
    std::string err;
};

// Runs the command line (words quoted by the caller) with a guard against waiting forever.
Outcome RunCommand(const testing_support::TempDir& dir, const std::string& command) {
    const std::string err = dir.File("run.err");
    const int raw = std::system(("timeout 60 " + command + " >/dev/null 2>'" + err + "'").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw),
            platform::ReadFile(err).value_or("")};
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string Golden(const std::string& name) {
    return platform::ReadFile(testing_support::SourcePath("tests/xmlout/golden/" + name))
        .value_or("");
}

TEST(HostileInput, RefusedAtOnceWithTheirReasonByCheckAndReport) {
    testing_support::TempDir dir;
    struct Case {
        const char* id;
        std::function<std::string()> make;  // the path handed over
        std::string reason;
    };
    const auto write = [&dir](const char* name, const std::string& bytes) {
        return [&dir, name, bytes] { return dir.Write(name, bytes); };
    };
    // An attribute that expands an entity 50,000 times (a 170 KB file that ran past a minute).
    const std::string expansion = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE REPORT [<!ENTITY a \"" +
                                  std::string(10000, 'x') + "\">]>\r\n<REPORT v=\"" +
                                  [] {
                                      std::string refs;
                                      for (int i = 0; i < 50000; ++i) {
                                          refs += "&a;";
                                      }
                                      return refs;
                                  }() +
                                  "\"/>\r\n";
    std::string attributes = "<?xml version=\"1.0\"?>\r\n<REPORT";
    for (int i = 0; i < 200000; ++i) {
        attributes += " a" + std::to_string(i) + "=\"\"";
    }
    attributes += "/>\r\n";
    std::string huge_text = Golden("sample_K1.xml");
    huge_text.insert(huge_text.find("<KOMONSAKINAME>") + 15, std::string(2 << 20, 'a'));
    const Case cases[] = {
        {"a document type with entities", write("entities.xml", expansion),
         "a document type or markup declaration"},
        {"200,000 attributes on one element", write("attributes.xml", attributes),
         "an element with more than 16 attributes"},
        {"an endless device", [] { return std::string("/dev/zero"); },
         "not a plain file (a folder, a pipe or a device)"},
        {"a pipe nobody writes to",
         [&dir] {
             ::mkfifo(dir.File("pipe.xml").c_str(), 0600);
             return dir.File("pipe.xml");
         },
         "not a plain file (a folder, a pipe or a device)"},
        {"a link to an endless device",
         [&dir] {
             fs::create_symlink("/dev/zero", dir.File("zero.xml"));
             return dir.File("zero.xml");
         },
         "not a plain file (a folder, a pipe or a device)"},
        {"a folder", [&dir] { return dir.File("folder.xml"); },
         "not a plain file (a folder, a pipe or a device)"},
        {"a file beyond the bound",
         [&dir] {
             const std::string path = dir.File("sparse.xml");
             std::ofstream(path) << "<?xml";
             fs::resize_file(path, kavschema::kMaxDocumentBytes + 1);
             return path;
         },
         std::to_string(kavschema::kMaxDocumentBytes + 1) + " bytes, larger than the " +
             std::to_string(kavschema::kMaxDocumentBytes) + " bytes an interchange file may have"},
        {"a leaf of 2 MiB", write("text.xml", huge_text), "a text of more than 1048576 bytes"},
    };
    fs::create_directory(dir.File("folder.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = c.make();
        const Outcome check = RunCommand(dir, Quoted(kKavjet) + " check " + Quoted(path));
        EXPECT_EQ(check.status, 1) << check.err;
        EXPECT_NE(check.err.find(c.reason), std::string::npos) << check.err;
        const std::string html = dir.File("report.html");
        const Outcome report =
            RunCommand(dir, Quoted(KAVREPORT_PROGRAM) + " " + Quoted(path) + " -o " + Quoted(html));
        EXPECT_EQ(report.status, 1) << report.err;
        EXPECT_NE(report.err.find(c.reason), std::string::npos) << report.err;
        EXPECT_FALSE(fs::exists(html));
    }
    const auto names = [&dir] {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            found.push_back(entry.path().filename().string());
        }
        return found;
    };
    for (const std::string& name : names()) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
}

TEST(HostileInput, KavreportNeverWritesOverItsInput) {
    testing_support::TempDir dir;
    const std::string bytes = Golden("sample_K1.xml");
    const std::string input = dir.Write("K1.xml", bytes);
    fs::create_symlink(input, dir.File("link.html"));
    for (const std::string& output : {dir.path() + "/./K1.xml", dir.File("link.html")}) {
        SCOPED_TRACE(output);
        const Outcome run = RunCommand(
            dir, Quoted(KAVREPORT_PROGRAM) + " " + Quoted(input) + " -o " + Quoted(output));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("is the interchange file itself"), std::string::npos) << run.err;
        EXPECT_EQ(platform::ReadFile(input), bytes);
    }
    EXPECT_TRUE(fs::is_symlink(dir.File("link.html")));
}

// Out of memory is a message and status 2; a write beyond the file-size limit fails like a full
// disk (status 1) and leaves no temporary file. Before: an abort on std::bad_alloc, and death by
// SIGXFSZ with the temporary file left behind.
TEST(HostileInput, KavreportOutOfMemoryOrBeyondTheFileSizeLimit) {
    if (::access("/usr/bin/prlimit", X_OK) != 0) {
        GTEST_SKIP() << "needs prlimit";
    }
    testing_support::TempDir dir;
    const std::string input = dir.Write("K1.xml", Golden("sample_K1.xml"));
    const std::string html = dir.File("K1.html");
    const Outcome limited =
        RunCommand(dir, "/usr/bin/prlimit --fsize=4096 " + Quoted(KAVREPORT_PROGRAM) + " " +
                            Quoted(input) + " -o " + Quoted(html));
    EXPECT_EQ(limited.status, 1) << limited.err;
    EXPECT_NE(limited.err.find("File too large"), std::string::npos) << limited.err;
    EXPECT_FALSE(fs::exists(html));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 2u) << "the input and run.err only";

#if !defined(__SANITIZE_ADDRESS__)
    // Address spaces from just above the smallest the program starts in (the libraries mapped;
    // found by halving) upwards: each run makes the page or says that memory ran out.
    const auto with_limit = [&](long long bytes) {
        return RunCommand(dir, "/usr/bin/prlimit --as=" + std::to_string(bytes) + " " +
                                   Quoted(KAVREPORT_PROGRAM) + " " + Quoted(input) + " -o " +
                                   Quoted(html));
    };
    long long low = 1ll << 20;     // too small to start
    long long high = 512ll << 20;  // enough
    ASSERT_EQ(with_limit(high).status, 0);
    while (high - low > (64 << 10)) {
        const long long middle = (low + high) / 2;
        (with_limit(middle).status == 127 ? low : high) = middle;
    }
    int refused = 0;
    for (long long bytes = high + (256 << 10); bytes < high + (8 << 20); bytes += 256 << 10) {
        fs::remove(html);
        const Outcome run = with_limit(bytes);
        SCOPED_TRACE(bytes);
        ASSERT_TRUE(run.status == 0 || run.status == 2) << run.status << ": " << run.err;
        if (run.status == 2) {
            ++refused;
            EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(html));
        }
    }
    EXPECT_GT(refused, 0) << "no limit left the program without memory for the page";
#endif
}

}  // namespace
