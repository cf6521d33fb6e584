/*
 * Starts programs as child processes in a scripted environment, waits for them or kills them, and
 * turns the files they leave into values a test can compare. A run's answers become a script file
 * and its settings become environment variables. StartRun launches the program with its output
 * sent to files, and Finish waits, then reads those files back into a RunResult. The run name ties
 * these steps together, because the script, transcript, stdout and stderr files are all found
 * through it. The rest checks the written document, builds test databases, lists folders and
 * mounts small file systems.
 */
#include "faults/fault_run.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/files.h"
#include "support/test_db.h"

namespace faults {

namespace fs = std::filesystem;

// The order of the answers is the order in which the run asks for them, so the optional ones must
// stay in this sequence. A plan with launched false and write_fails true gives "select K1",
// "execute", "ok", "ok": the first "ok" closes the write failure, the second the closing message.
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

// Tests compare this text in full with the message in the transcript, so the wording, the line
// breaks and the half-width characters all count.
std::string WriteFailedMessage(const std::string& path, const std::string& reason) {
    return "出力ﾌｧｲﾙを書き込めませんでした。\n" + path + "\n" + reason;
}

std::vector<std::string> StartFailureAnswers() {
    return {"ok"};
}

std::vector<std::string> RefusedPathAnswers(const std::string& data_id) {
    return {"select " + data_id, "execute", "ok", "cancel"};
}

// --- Child ----------------------------------------------------------------------------------

Child::Child(Child&& other) noexcept
    : name(std::move(other.name)),
      pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      started_(other.started_) {}

// The child held so far is killed and reaped first, as its pid is about to be overwritten and
// nothing else could reach it. The source is left with pid -1, so its destructor does not kill the
// process that moved here. Without the self-check, an assignment to itself would kill its own
// child.
Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Kill();
        name = std::move(other.name);
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        started_ = other.started_;
    }
    return *this;
}

double Child::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

Child::~Child() {
    Kill();
}

// Each change first drops every entry of that name, including one added by an earlier change, so
// the last change to a name wins. The comparison includes the '=': a change to HOME leaves a
// variable such as HOMEPAGE alone. A change without '=' is all name, since substr up to npos takes
// the whole string, and nothing is added back for it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    for (const std::string& change : env) {
        const std::string name = change.substr(0, change.find('='));
        std::erase_if(environment, [&](const std::string& e) {
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) {
            environment.push_back(change);
        }
    }
    return environment;
}

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& out_file, const std::string& err_file) {
    // Everything the child needs is built before the fork.
    std::vector<char*> args;
    // The pointers refer to the strings of argv and, below, of environment, so neither vector may
    // change before execve. Building them here keeps allocation out of the forked child, where
    // another thread's lock could be held for good.
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    // O_CLOEXEC closes these two descriptors at exec, while the copies dup2 makes as 1 and 2 do
    // not inherit the flag and stay open. O_TRUNC drops the output of an earlier run of the same
    // name.
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Child child;
    child.started_ = std::chrono::steady_clock::now();
    child.pid_ = ::fork();
    if (child.pid_ == 0) {
        ::setpgid(0, 0);  // its own group, so that a kill reaches the component too
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    // This failure does not stop the test. The returned child then has pid -1, for which running()
    // is false and Wait and Kill do nothing. A program that cannot be executed is a different
    // case: the fork succeeds and the child ends with exit status 127.
    EXPECT_GT(child.pid_, 0) << "fork failed";
    return child;
}

// The status is kept because waitpid hands it out only once; later calls return the stored value.
// A child that was never started gives nullopt at once, the same answer as one still running.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            status_ = status;
            return status_;
        }
        // The deadline is tested after waitpid, so even a timeout of zero looks once and reports a
        // child that has already ended.
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

pid_t Child::FirstGrandchild() const {
    if (!running()) {
        return -1;
    }
    // The kernel lists here the pids of the children created by the main thread, separated by
    // spaces. An empty or unreadable file makes the extraction fail, which gives -1.
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/children");
    pid_t grandchild = -1;
    return (in >> grandchild) ? grandchild : -1;
}

void Child::Kill() {
    // Once the status has been collected the system may give the pid to another process, so no
    // signal may be sent after that. The second kill covers a child that has not yet reached
    // setpgid and so has no group of its own. The blocking waitpid leaves no zombie, and storing
    // the status makes a repeated call harmless.
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
    }
}

// --- Results --------------------------------------------------------------------------------

int RunResult::Code() const {
    // The search runs from the end, so the last "post" line decides. The code is the text after
    // that line's last space.
    for (auto line = host.rbegin(); line != host.rend(); ++line) {
        if (line->rfind("post ", 0) == 0) {
            return std::atoi(line->substr(line->rfind(' ') + 1).c_str());
        }
    }
    return -1;
}

std::vector<std::string> RunResult::Messages() const {
    // The texts keep the order of the transcript, so a test that compares the whole list also
    // checks which message came first.
    std::vector<std::string> texts;
    for (const auto& line : transcript) {
        if (line.value("kind", "") == "message") {
            texts.push_back(line.value("text", ""));
        }
    }
    return texts;
}

int RunResult::MaxProgress() const {
    int most = 0;
    for (const auto& line : transcript) {
        if (line.value("kind", "") == "progress") {
            most = std::max(most, line.value("percent", 0));
        }
    }
    return most;
}

// Works line by line with a stack of open tags; a line must be an opening tag, a closing tag or a
// leaf. A document cut off at any byte is rejected: a cut inside a line leaves it without CR LF,
// and a cut between lines leaves the root open.
bool IsCompleteDocument(const std::string& bytes, std::string* why) {
    std::string ignored;
    std::string& reason = why ? *why : ignored;
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\r\n";
    if (bytes.compare(0, declaration.size(), declaration) != 0) {
        reason = "no declaration";
        return false;
    }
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
        if (root_closed) {
            reason = "text after the root";
            return false;
        }
        // Searching for single bytes works in Shift_JIS text, because the second byte of a
        // double-byte character is 0x40 or higher and so is never '<', '>' or '/'.
        const std::size_t lt = line.find('<');
        // The test for '<' comes first so that back() is not called on an empty line. As the line
        // must end in '>', the searches for the end of the name and of the tag below always find
        // something.
        if (lt == std::string::npos || line.back() != '>' || line.find('\n') != std::string::npos) {
            reason = "not an element line: " + line;
            return false;
        }
        const bool closing = line.compare(lt, 2, "</") == 0;
        const std::size_t name_start = lt + (closing ? 2 : 1);
        const std::size_t name_end = line.find_first_of(" >", name_start);
        const std::string name = line.substr(name_start, name_end - name_start);
        if (closing) {
            if (open.empty() || open.back() != name) {
                reason = "</" + name + "> closes nothing open";
                return false;
            }
            open.pop_back();
            // The stack becomes empty only when the root closes; any further line is then refused
            // at the top of the loop.
            root_closed = open.empty();
            continue;
        }
        const std::size_t gt = line.find('>', name_end);
        const std::string rest = line.substr(gt + 1);
        // Nothing after the tag means an element that holds others. With an empty stack it is the
        // root, the one place where the name is fixed.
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
        // For "<A>12</A>" rest is "12</A>" and close is "</A>", which leaves the text "12". The
        // length is compared first so that the subtraction cannot wrap below zero. A leaf with no
        // element open around it is refused, since it would be the root.
        if (rest.size() < close.size() ||
            rest.compare(rest.size() - close.size(), close.size(), close) != 0 ||
            rest.substr(0, rest.size() - close.size()).find_first_of("<>") != std::string::npos ||
            open.empty()) {
            reason = "a broken leaf: " + line;
            return false;
        }
    }
    if (!root_closed) {
        reason = "the root is not closed";
        return false;
    }
    return true;
}

// A plain text search for the exact "<tag>", so an element with attributes is not found. The value
// is the raw bytes, with neither the encoding nor entities converted. An empty leaf gives an empty
// string, not nullopt.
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
    // dir_ is declared before the paths in the class and so exists when they are built from it.
    // Only the two folders are created; db_ is just a path until a test makes the database.
    fs::create_directories(home_);
    fs::create_directories(docs_);
}

std::vector<std::string> FaultTest::RunEnvironment(const std::vector<std::string>& answers) {
    std::string script;
    for (const std::string& answer : answers) {
        script += answer + "\n";
    }
    const std::string transcript = dir_.File(run_name_ + ".transcript");
    // Runs of one test usually share a name. Without this, a run that ends before writing a
    // transcript would be judged by the one left from the run before.
    fs::remove(transcript);
    std::vector<std::string> env = {"KAVHJN_UI=script",
                                    "KAVHJN_SCRIPT=" + dir_.Write(run_name_ + ".script", script),
                                    "KAVHJN_TRANSCRIPT=" + transcript,
                                    "KAVHJN_DB=" + db_,
                                    "HOME=" + home_,
                                    "XDG_DATA_HOME=" + home_,
                                    "XDG_CONFIG_HOME=" + home_ + "/.config",
                                    "XDG_DOCUMENTS_DIR=" + docs_,
                                    "KAVHJN_EDITION"};
    // These come last because ChildEnvironment lets the later change win, so a test can replace or
    // remove any of the settings above.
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
    Child child = Child::Start(argv, RunEnvironment(answers), dir_.File(run_name_ + ".stdout"),
                               dir_.File(run_name_ + ".stderr"));
    // The child keeps its own copy of the name, so Finish finds the right files even if run_name_
    // has been changed to start another run meanwhile.
    child.name = run_name_;
    return child;
}

// On a timeout the child is killed before its files are read, and the failure recorded is not
// fatal, so the caller still gets whatever was written. A child ended by a signal has status -1.
RunResult FaultTest::Finish(Child& child, std::chrono::seconds timeout) {
    RunResult result;
    const std::optional<int> status = child.Wait(timeout);
    if (!status) {
        result.timed_out = true;
        child.Kill();
        ADD_FAILURE() << "the run did not end within " << timeout.count() << " s";
    } else {
        result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    result.seconds = child.Seconds();
    result.out = Bytes(dir_.File(child.name + ".stdout"));
    result.err = Bytes(dir_.File(child.name + ".stderr"));
    std::size_t pos = 0;
    while (pos < result.out.size()) {
        std::size_t end = result.out.find('\n', pos);
        // A last line without a newline is kept as well: "a\nb" gives "a" and "b". Setting pos one
        // past the end then finishes the loop.
        if (end == std::string::npos) {
            end = result.out.size();
        }
        std::string line = result.out.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        result.host.push_back(line);
        pos = end + 1;
    }
    const std::string transcript = Bytes(dir_.File(child.name + ".transcript"));
    pos = 0;
    while (pos < transcript.size()) {
        std::size_t end = transcript.find('\n', pos);
        if (end == std::string::npos) {
            end = transcript.size();
        }
        // With exceptions turned off, text that is not valid JSON, such as a line cut short by a
        // kill, becomes a discarded value instead of throwing.
        result.transcript.push_back(
            nlohmann::json::parse(transcript.substr(pos, end - pos), nullptr, false));
        pos = end + 1;
    }
    return result;
}

RunResult FaultTest::Host(const std::vector<std::string>& answers,
                          const std::vector<std::string>& options, std::chrono::seconds timeout) {
    Child child = StartHost(answers, options);
    return Finish(child, timeout);
}

std::string FaultTest::Kavjet(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> argv = {prog_ + "/kavjet"};
    argv.insert(argv.end(), args.begin(), args.end());
    // No changes are passed, so kavjet sees the test's own environment and not that of a run; the
    // database has to be named in its arguments.
    Child child = Child::Start(argv, {}, dir_.File("kavjet.out"), dir_.File("kavjet.err"));
    const std::optional<int> got = child.Wait(std::chrono::seconds(60));
    const int code = got && WIFEXITED(*got) ? WEXITSTATUS(*got) : -1;
    // A caller that passes status judges the exit code itself, for example when a failure is
    // expected. Otherwise anything but 0 fails the test, including -1 for a timeout or a signal.
    if (status) {
        *status = code;
    } else {
        EXPECT_EQ(code, 0) << Bytes(dir_.File("kavjet.err"));
    }
    return Bytes(dir_.File("kavjet.out")) + Bytes(dir_.File("kavjet.err"));
}

void FaultTest::MakeSampleDatabase() {
    Kavjet({"create", db_});
    Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K1.json",
            KAV_SOURCE_DIR "/data/sample/K2.json", KAV_SOURCE_DIR "/data/sample/P1.json"});
}

std::string FaultTest::CopyProgramFolder() {
    const std::string copy = dir_.File("prog");
    // The copy is made from kProg, not prog_, so a second call starts afresh and undoes a test's
    // changes. The old copy must go first, because fs::copy with these options fails on files that
    // already exist.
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
        // The remainder keeps the day between 1 and 28, so every date is valid: i = 27 gives
        // 20230428 and i = 28 starts again at 20230401.
        row.at("acquire_date") = std::int64_t{20230401 + (i % 28)};
        row.at("method") = std::int64_t{1};
        row.at("life_years") = std::int64_t{5};
        row.at("rate") = 0.2;
        row.at("months_used") = std::int64_t{12};
        // The figures agree with each other: five years at 0.2 on about 1,000,000 is 200,000 for
        // twelve months, and closing is opening less that amount. For i = 5, 1,000,005 becomes
        // 800,005.
        row.at("cost") = 1000000.0 + i;
        row.at("opening_book_value") = 1000000.0 + i;
        row.at("depreciation") = 200000.0;
        row.at("closing_book_value") = 800000.0 + i;
        row.at("new_method_flag") = std::int64_t{1};
        set.assets.push_back(std::move(row));
    }
    testing_support::MakeTestDatabase(path, {set});
}

// A missing file and an empty one look the same here. Finish relies on that when a run left no
// transcript; a test that must tell them apart has to check for the file itself.
std::string Bytes(const std::string& path) {
    return platform::ReadFile(path).value_or("");
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order, so sorting is what makes two listings of the same
    // folder comparable.
    std::sort(names.begin(), names.end());
    return names;
}

TmpfsMount::TmpfsMount(const std::string& folder, const std::string& options) : folder_(folder) {
    fs::create_directories(folder);
    // Mounting normally needs privileges, so a refusal is kept as a state and not raised as a
    // failure; the test asks mounted() and decides whether to skip.
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        error_ = std::strerror(errno);
    }
}

TmpfsMount::~TmpfsMount() {
    // The lazy unmount detaches the folder even while a file on it is still open. A mount that is
    // local to a test body goes before the fixture's temporary folder, which is destroyed later.
    if (mounted_) {
        ::umount2(folder_.c_str(), MNT_DETACH);
    }
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
    std::vector<std::string> names = Names(folder);
    // ".x.tmp" stays in the list, while "x.tmp" and ".x" are dropped. The length test comes before
    // the subtraction, which would wrap for names shorter than four characters.
    std::erase_if(names, [](const std::string& n) {
        return n.empty() || n[0] != '.' || n.size() < 4 || n.compare(n.size() - 4, 4, ".tmp") != 0;
    });
    return names;
}

}  // namespace faults
