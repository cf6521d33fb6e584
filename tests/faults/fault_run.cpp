/*
 * Starts programs with scripted dialog answers and checks the files and output they leave. A run's
 * answers become part of the environment built when it starts, so a test sets the fixture's paths
 * first and launches afterwards. The child carries its run name from start to finish, and that
 * name locates its output and transcript files. The remaining helpers fill the database the runs
 * read, check the written document line by line, and list or mount the folders that tests compare
 * before and after a run.
 */
#include "faults/fault_run.h"

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "support/test_db.h"

namespace faults {

namespace fs = std::filesystem;

// Answers stand in the order the dialogs appear, so the order of the conditions matters. A plan
// for K2 that is not launched and whose write fails gives "select K2", "execute", "ok", "ok": the
// first "ok" dismisses the failure, the second the closing message.
std::vector<std::string> RunAnswers(const RunPlan& plan) {
    std::vector<std::string> answers = {"select " + plan.data_id, "execute"};
    if (plan.asks_overwrite) {
        answers.push_back("yes");
    }
    if (plan.write_fails) {
        answers.push_back("ok");  // the file's failure
    }
    if (!plan.launched) {
        answers.push_back("ok");  // the closing message
    }
    return answers;
}

std::string WriteFailedMessage(const std::string& path, const std::string& reason) {
    return "出力ﾌｧｲﾙを書き込めませんでした。\n" + path + "\n" + reason;
}

std::vector<std::string> StartFailureAnswers() {
    return {"ok"};
}

// The "ok" dismisses the refusal, which leaves the conditions dialog open, and "cancel" then ends
// the run.
std::vector<std::string> RefusedPathAnswers(const std::string& data_id) {
    return {"select " + data_id, "execute", "ok", "cancel"};
}

// --- Documents ------------------------------------------------------------------------------

bool IsCompleteDocument(const std::string& bytes, std::string* why) {
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";
    if (bytes.compare(0, declaration.size(), declaration) != 0) {
        reason = "no declaration";
        return false;
    }
    // Names of the elements still open, innermost last. A closing tag must match the last one,
    // which is what enforces proper nesting.
    std::vector<std::string> open;
    bool root_closed = false;
    std::size_t pos = declaration.size();
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            reason = "a line without CR LF at byte " + std::to_string(pos);
            return false;
        }
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 2;
        // Tested before the line is looked at, so even an empty line after the root is refused.
        if (root_closed) {
            reason = "text after the root";
            return false;
        }
        const std::size_t lt = line.find('<');
        // The missing "<" is tested first because back() must not be called on an empty line. A
        // lone LF inside the line is refused too, as only CR LF may end a line.
        if (lt == std::string::npos || line.back() != '>' || line.find('\n') != std::string::npos) {
            reason = "not an element line: " + line;
            return false;
        }
        const bool closing = line.compare(lt, 2, "</") == 0;
        const std::size_t name_start = lt + (closing ? 2 : 1);
        // The name stops at a space as well, so attributes are not taken as part of it. The search
        // always succeeds, since the line is known to end in ">".
        const std::size_t name_end = line.find_first_of(" >", name_start);
        const std::string name = line.substr(name_start, name_end - name_start);
        if (closing) {
            if (open.empty() || open.back() != name) {
                reason = "</" + name + "> closes nothing open";
                return false;
            }
            open.pop_back();
            // The root is closed once the stack empties; from then on no further line is accepted.
            root_closed = open.empty();
            continue;
        }
        const std::size_t gt = line.find('>', name_end);
        const std::string rest = line.substr(gt + 1);
        // Nothing after the tag means an element that holds others. Only the first one, opened on
        // an empty stack, has to be REPORT.
        if (rest.empty()) {
            if (open.empty() && name != "REPORT") {
                reason = "the root is " + name;
                return false;
            }
            open.push_back(name);
            continue;
        }
        // A leaf: text without markup, then its own closing tag.
        const std::string close = "</" + name + ">";
        // The length is compared first so that the subtractions below cannot wrap. For <A>xy</A>
        // the rest is "xy</A>": 6 bytes less the 4 of the closing tag leave "xy", which may hold
        // no angle brackets. A leaf outside the root is refused.
        if (rest.size() < close.size() ||
            rest.compare(rest.size() - close.size(), close.size(), close) != 0 ||
            rest.substr(0, rest.size() - close.size()).find_first_of("<>") != std::string::npos ||
            open.empty()) {
            reason = "a broken leaf: " + line;
            return false;
        }
    }
    // Also catches a document that is only the declaration, for which the loop never runs.
    if (!root_closed) {
        reason = "the root is not closed";
        return false;
    }
    return true;
}

// Finds the first element with this tag, written without attributes, and returns its bytes
// unconverted. An empty element gives an empty string, a missing one nullopt.
std::optional<std::string> LeafText(const std::string& document, const std::string& tag) {
    const std::string open = "<" + tag + ">";
    const std::size_t start = document.find(open);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = document.find("</" + tag + ">", start);
    if (end == std::string::npos) {
        return std::nullopt;
    }
    return document.substr(start + open.size(), end - start - open.size());
}

// --- The fixture ----------------------------------------------------------------------------

FaultTest::FaultTest()
    : db_(dir_.File("books.db")), home_(dir_.File("home")), docs_(dir_.File("docs")) {
    // Only the folders are made here; db_ is just a path until a test creates the database.
    fs::create_directories(home_);
    fs::create_directories(docs_);
}

// Built anew for each start, so a test that changes docs_ or env_ affects the runs started
// afterwards. The home and XDG folders point into the test's own folder, away from the user's real
// ones.
std::vector<std::string> FaultTest::RunEnvironment(const std::vector<std::string>& answers) {
    std::vector<std::string> env = testing_support::ScriptedUi(Files(run_name_), answers);
    env.insert(env.end(), {"KAVHJN_DB=" + db_, "HOME=" + home_, "XDG_DATA_HOME=" + home_,
                           "XDG_CONFIG_HOME=" + home_ + "/.config", "XDG_DOCUMENTS_DIR=" + docs_,
                           "KAVHJN_EDITION"});
    env.insert(env.end(), env_.begin(), env_.end());
    return env;
}

Child FaultTest::StartHost(const std::vector<std::string>& answers,
                           const std::vector<std::string>& options) {
    std::vector<std::string> argv = {prog_ + "/DA12.EXE"};
    argv.insert(argv.end(), options.begin(), options.end());
    return StartRun(argv, answers);
}

Child FaultTest::StartProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::vector<std::string>& answers) {
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return StartRun(argv, answers);
}

Child FaultTest::StartRun(const std::vector<std::string>& argv,
                          const std::vector<std::string>& answers) {
    const testing_support::RunFiles files = Files(run_name_);
    Child child = Child::Start(argv, RunEnvironment(answers), files.out(), files.err());
    // Finish looks up the transcript by this name, so it finds the right one even if run_name_ has
    // changed since.
    child.name = run_name_;
    return child;
}

RunResult FaultTest::Finish(Child& child, std::chrono::seconds timeout) {
    return testing_support::FinishRun(child, timeout, Files(child.name).transcript());
}

RunResult FaultTest::Host(const std::vector<std::string>& answers,
                          const std::vector<std::string>& options, std::chrono::seconds timeout) {
    Child child = StartHost(answers, options);
    return Finish(child, timeout);
}

std::string FaultTest::Kavjet(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> argv = {prog_ + "/kavjet"};
    argv.insert(argv.end(), args.begin(), args.end());
    const RunResult run =
        testing_support::RunProgram(argv, {}, dir_.File("kavjet.out"), dir_.File("kavjet.err"));
    // A caller that passes status judges the exit code itself; otherwise a non-zero code fails the
    // test.
    if (status) {
        *status = run.status;
    } else {
        EXPECT_EQ(run.status, 0) << run.err;
    }
    return run.out + run.err;
}

void FaultTest::MakeSampleDatabase() {
    Kavjet({"create", db_});
    Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K1.json",
            KAV_SOURCE_DIR "/data/sample/K2.json", KAV_SOURCE_DIR "/data/sample/P1.json"});
}

// Replaces any earlier copy and redirects prog_, so later StartHost and Kavjet calls use the copy
// and a test can alter it without touching the original.
std::string FaultTest::CopyProgramFolder() {
    const std::string copy = dir_.File("prog");
    fs::remove_all(copy);
    fs::copy(kProg, copy, fs::copy_options::recursive);
    // Not the program folder's own database or settings.
    fs::remove(copy + "/accounting.db");
    prog_ = copy;
    return copy;
}

// --- Data and files -------------------------------------------------------------------------

void MakeLargeDatabase(const std::string& path, int assets, const std::string& data_id) {
    testing_support::TestDataSet set;
    set.row = testing_support::SampleDataSet(data_id);
    set.assets.reserve(static_cast<std::size_t>(assets));
    for (int i = 0; i < assets; ++i) {
        hostlib::AssetRow row = testing_support::SampleAsset("備品" + std::to_string(i));
        row.at("kind_no") = std::int64_t{7};
        // The days cycle from 20230401 to 20230428, so each value is a real date however many
        // assets are made.
        row.at("acquire_date") = std::int64_t{20230401 + (i % 28)};
        row.at("method") = std::int64_t{1};
        row.at("life_years") = std::int64_t{5};
        row.at("rate") = 0.2;
        row.at("months_used") = std::int64_t{12};
        row.at("cost") = 1000000.0 + i;
        row.at("opening_book_value") = 1000000.0 + i;
        row.at("depreciation") = 200000.0;
        // Keeps closing equal to opening less depreciation: for i = 5, 1000005 - 200000 = 800005.
        row.at("closing_book_value") = 800000.0 + i;
        row.at("new_method_flag") = std::int64_t{1};
        set.assets.push_back(std::move(row));
    }
    testing_support::MakeTestDatabase(path, {set});
}

// A folder that cannot be opened gives an empty list, not an exception. Sorting is needed because
// directory order is unspecified.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A failed mount does not throw: the folder stays an ordinary one and the reason is kept, so
// callers must check mounted() before relying on the size or read-only limit.
TmpfsMount::TmpfsMount(const std::string& folder, const std::string& options) : folder_(folder) {
    fs::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        error_ = std::strerror(errno);
    }
}

TmpfsMount::~TmpfsMount() {
    // Unmounts only what was mounted here. The detach lets the mount go even while a file on it is
    // still open.
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> names = Names(folder);
    // Keeps names that begin with a dot and end in ".tmp": ".a.tmp" stays, "a.tmp" is dropped. The
    // length test protects the subtraction for short names.
    std::erase_if(names, [](const std::string& n) {
        return n.empty() || n[0] != '.' || n.size() < 4 || n.compare(n.size() - 4, 4, ".tmp") != 0;
    });
    return names;
}

}  // namespace faults
