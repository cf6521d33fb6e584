/*
 * Exports the data sets of one accounting database to a folder, several at a time, and turns the
 * outcomes into an exit status. RunBatch first chooses and plans the data sets on its own thread,
 * then ExportAll hands the planned ones to worker threads. All stages share one results vector:
 * ChooseDataSets makes the entries, Plan settles those that are not to be exported, and the
 * workers complete the rest by index. The vector must not change size once the workers run,
 * because they hold references into it. Paths are made absolute before the current directory,
 * which all threads share, is changed.
 */
#include "kavbatch/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "app/kavhjn_g_app.h"
#include "hostlib/config.h"
#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "kav_version.h"
#include "kavbatch/batch_ui.h"
#include "kavbatch/summary.h"
#include "kavbatch/texts.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "platform/transcript.h"

namespace kavbatch {
namespace {

// The most that --jobs accepts. ParseJobs also uses it to stop reading digits long before an int
// could overflow.
constexpr int kMaxJobs = 256;

constexpr const char* kUsage =
    "使い方: kavbatch DB OUTDIR [DATA_ID...] [--overwrite] [--report] [--jobs N]\n"
    "                [--summary FILE.csv]\n"
    "  会計データベース DB の法人のデータ（DATA_ID を指定したときはそのデータ）を、\n"
    "  集計条件の画面が示すファイル名でフォルダー OUTDIR に出力します。\n"
    "  --overwrite      同じ名前のファイルがあるときは置き換える（ないときはスキップ）\n"
    "  --report         報告書（ファイル名.html）も書く（kavhjn_g.ini の [Output] Report=1\n"
    "                   でも書く）\n"
    "  --jobs N         同時に出力するデータの数（既定: プロセッサーの数）\n"
    "  --summary FILE   結果の一覧を CSV（UTF-8、BOM 付き）でも書く\n"
    "  --version        版を表示する\n"
    "終了コード: 0 すべて出力、1 スキップあり、2 失敗あり\n";

// Text for the terminal: UTF-8, in the system's code page on Windows.
std::string Shown(std::string_view utf8) {
    return platform::Utf8ToNative(utf8);
}

// An empty path stays empty instead of becoming the current directory, because RunBatch takes an
// empty summary path to mean that no summary file is wanted.
std::string Absolute(const std::string& path) {
    return path.empty() || platform::IsAbsolutePath(path)
               ? path
               : platform::JoinPath(platform::CurrentDirectory(), path);
}

// Comparison key of a file name: the folder may be on a file system that does not tell
// upper and lower case apart (Windows' always), so names differing only so are the same.
std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        // Folds ASCII letters only, so "Report.XML" and "report.xml" share a key. The bytes of
        // other characters in UTF-8 are all outside this range and stay as they are.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}

// The current directory for the run (SUPPORT.INF is read from it, as the component reads it
// from its folder), the old one back at the end.
class WorkingFolder {
public:
    // The member is initialised before the body runs, so previous_ holds the directory from before
    // the change.
    explicit WorkingFolder(const std::string& folder) : previous_(platform::CurrentDirectory()) {
        platform::SetCurrentDirectory(folder);
    }
    ~WorkingFolder() { platform::SetCurrentDirectory(previous_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous_;
};

// The user interface of the run, the one before it back at the end.
class InstalledUi {
public:
    // InstallUi hands back the interface that was in place; this object owns it until the
    // destructor installs it again.
    explicit InstalledUi(std::unique_ptr<platform::Ui> ui)
        : previous_(platform::InstallUi(std::move(ui))) {}
    ~InstalledUi() { platform::InstallUi(std::move(previous_)); }
    InstalledUi(const InstalledUi&) = delete;
    InstalledUi& operator=(const InstalledUi&) = delete;

private:
    std::unique_ptr<platform::Ui> previous_;
};

bool ParseJobs(std::string_view text, int* jobs) {
    int value = 0;
    for (const char c : text) {
        // The limit is tested before the next digit is added, so the value never passes 2569.
        // "99999" is refused at its fourth digit, when the value is 999, while "257" gets through
        // the loop and is refused by the check after it. A sign or a space is refused as well.
        if (c < '0' || c > '9' || value > kMaxJobs) {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (text.empty() || value < 1 || value > kMaxJobs) {
        return false;
    }
    *jobs = value;
    return true;
}

// The data sets to export, in order: every one of the database, or the ones named (a name the
// database lacks becomes a failed result at once).
std::vector<DataSetResult> ChooseDataSets(const std::vector<JetDataSetInfo>& sets,
                                          const std::vector<std::string>& named) {
    // The results keep the order of the database, or that of the names on the command line. An
    // unknown name keeps its place there too, so it appears in the summary among the others.
    std::vector<DataSetResult> chosen;
    if (named.empty()) {
        for (const JetDataSetInfo& set : sets) {
            chosen.emplace_back().data_id = set.data_id;
        }
        return chosen;
    }
    std::set<std::string> known;
    for (const JetDataSetInfo& set : sets) {
        known.insert(set.data_id);
    }
    for (const std::string& id : named) {
        // This reference is valid only until the next emplace_back, which may move the elements.
        DataSetResult& result = chosen.emplace_back();
        result.data_id = id;
        if (known.count(id) == 0) {
            result.outcome = Outcome::kFailed;
            result.messages.emplace_back(kMsgNoSuchDataSet);
        }
    }
    return chosen;
}

// Reads each chosen data set's control records: the file it goes to, or why it is not
// exported (individual proprietor, a file name another data set of the run has). The indices
// of the data sets to export.
std::vector<std::size_t> Plan(const std::string& out_dir, std::vector<DataSetResult>* results) {
    std::vector<std::size_t> to_export;
    std::map<std::string, std::string> taken;  // name key -> the data set that has it
    for (std::size_t i = 0; i < results->size(); ++i) {
        DataSetResult& result = (*results)[i];
        // A message on an entry marks it as settled; at this point that is a name ChooseDataSets
        // did not find in the database.
        if (!result.messages.empty()) {
            continue;  // refused already
        }
        PlannedDataSet planned;
        if (!PlanDataSet(result.data_id, &result, &planned)) {
            continue;
        }
        if (planned.individual) {
            result.outcome = Outcome::kSkipped;
            result.messages.emplace_back(kMsgIndividual);
            continue;
        }
        result.file = platform::JoinPath(out_dir, planned.file_name);
        // emplace leaves an existing entry alone, so the first data set keeps the name and each
        // later one is skipped with a message naming that first one. If A goes to "x.xml" and B to
        // "X.XML", B is skipped because of A. This is decided before any export starts, so no two
        // workers are given the same file.
        const auto [at, fresh] = taken.emplace(NameKey(planned.file_name), result.data_id);
        if (!fresh) {
            result.outcome = Outcome::kSkipped;
            result.messages.push_back(kMsgSameNameBefore + at->second + kMsgSameNameAfter);
            continue;
        }
        // Indices rather than copies, so that the workers write their outcome straight into the
        // shared results.
        to_export.push_back(i);
    }
    return to_export;
}

// Runs the exports on the workers, each with its own library (reports when asked or
// configured); draws the progress bar while they run when asked.
void ExportAll(const Options& options, const std::string& database, const std::string& word,
               bool report_configured, const std::vector<std::size_t>& to_export,
               std::vector<DataSetResult>* results, std::ostream& err) {
    const ExportSettings settings{options.overwrite, options.report || report_configured};
    // hardware_concurrency may return 0 when the number is not known; one worker is then used.
    const int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // No more threads than data sets: with --jobs 8 and three data sets, three are started. With
    // nothing to export there are none, and the loops below end at once.
    const std::size_t workers = std::min<std::size_t>(
        to_export.size(), static_cast<std::size_t>(options.jobs > 0 ? options.jobs : processors));
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;

    const auto work = [&] {
        // Made inside the thread and kept for all the data sets this worker takes, so each worker
        // has a library of its own.
        const ThreadLibrary library(database, word);
        for (;;) {
            // Gives each index to exactly one worker. Every worker counts once past the end before
            // it stops, which does no harm.
            const std::size_t n = next.fetch_add(1);
            if (n >= to_export.size()) {
                break;
            }
            DataSetResult& result = (*results)[to_export[n]];
            // A worker whose library did not start still takes its share and marks it as failed.
            // If it left instead, done might never reach the total and the progress loop would not
            // end.
            if (library.status() != kJetOk) {
                result.outcome = Outcome::kFailed;
                result.messages.push_back(app::InitFailedMessage(library.status(), database));
            } else {
                ExportDataSet(settings, &result);
            }
            // Only the counter needs the lock. Each worker writes to entries no other worker
            // touches, and the results are read again only after the threads are joined.
            const std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_one();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
        threads.emplace_back(work);
    }
    if (options.progress) {
        std::unique_lock<std::mutex> lock(mutex);
        // A value done cannot have, so that the bar is drawn at 0 before the first data set is
        // finished.
        std::size_t drawn = static_cast<std::size_t>(-1);
        while (done < to_export.size()) {
            if (done != drawn) {
                drawn = done;
                err << Shown(ProgressBar(drawn, to_export.size())) << std::flush;
            }
            // Releases the lock while it waits, so the workers can count on. Waking up early or
            // after the 200 ms only leads to another look at done, and the bar is redrawn only
            // when the number has changed.
            changed.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (options.progress) {
        // The loop above ends as soon as the last data set is counted, without drawing it, so the
        // full bar is drawn here.
        err << Shown(ProgressBar(to_export.size(), to_export.size())) << "\n" << std::flush;
    }
}

bool WriteSummaryFile(const std::string& path, const std::vector<DataSetResult>& results,
                      std::ostream& err) {
    platform::OutputFile file;
    // Holds the result of Open first and that of Commit later, so the one check below reports a
    // failure of either.
    platform::FileResult opened = file.Open(path);
    if (opened) {
        file.Write(SummaryCsv(results));
        opened = file.Commit();
    }
    if (!opened) {
        err << Shown(std::string("kavbatch: ") + kMsgSummaryFailed + "\n" +
                     platform::NativeToUtf8(path) + "\n" + opened.description)
            << "\n";
        return false;
    }
    return true;
}

}  // namespace

// Returns false when there is nothing to run, and *status is then the exit status. It starts as a
// failure; only --help and --version change it to success. Arguments are handled in order, so a
// wrong option before --help is reported and --help is not reached.
bool ParseArgs(const std::vector<std::string>& args, Options* options, std::ostream& out,
               std::ostream& err, int* status) {
    *status = kExitFailed;
    std::vector<std::string> positional;
    std::set<std::string> seen;
    bool options_end = false;
    const auto wrong = [&](const std::string& why) {
        err << Shown("kavbatch: " + why) << "\n" << Shown(kUsage);
        return false;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // After "--" everything is positional, which allows a path or data set name that begins
        // with '-'.
        if (options_end || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_end = true;
        } else if (arg == "--help" || arg == "-h") {
            out << Shown(kUsage);
            *status = kExitWritten;
            return false;
        } else if (arg == "--version") {
            out << "kavbatch " << kav::kVersion << "\n";
            *status = kExitWritten;
            return false;
        } else if (arg == "--overwrite") {
            options->overwrite = true;
        } else if (arg == "--report") {
            options->report = true;
        } else if (arg == "--jobs" || arg == "--summary") {
            if (i + 1 >= args.size()) {
                return wrong(arg + " needs a value");
            }
            // The next argument is the value whatever it looks like, and moving i past it keeps it
            // from being read as an option or a path.
            const std::string& value = args[++i];
            if (arg == "--summary") {
                options->summary = value;
            } else if (!ParseJobs(value, &options->jobs)) {
                return wrong("--jobs takes a number from 1 to " + std::to_string(kMaxJobs) +
                             ", not " + platform::NativeToUtf8(value));
            }
        } else {
            return wrong("unknown option " + platform::NativeToUtf8(arg));
        }
    }
    if (positional.size() < 2) {
        return wrong("the database and the output folder are needed");
    }
    options->database = positional[0];
    options->out_dir = positional[1];
    for (std::size_t i = 2; i < positional.size(); ++i) {
        // The keys are UTF-8 in the database; the command line is in the system's code page.
        std::string id = platform::NativeToUtf8(positional[i]);
        // A name given twice is kept once, at its first place. Otherwise its second entry would
        // meet its own file name in Plan and be skipped, and "K1 K1" would end with the status for
        // skipped data sets.
        if (seen.insert(id).second) {
            options->data_ids.push_back(std::move(id));
        }
    }
    return true;
}

int ExitStatus(const std::vector<DataSetResult>& results) {
    // One failure decides the status at once. A skip is only remembered, because a failure may
    // still follow it. An empty list counts as written.
    int status = kExitWritten;
    for (const DataSetResult& result : results) {
        if (result.outcome == Outcome::kFailed) {
            return kExitFailed;
        }
        if (result.outcome == Outcome::kSkipped) {
            status = kExitSkipped;
        }
    }
    return status;
}

int RunBatch(const Options& options, std::ostream& out, std::ostream& err,
             std::vector<DataSetResult>* results_out) {
    // Paths as given on the command line, before the run moves to the program folder.
    const std::string database = Absolute(options.database);
    const std::string out_dir = Absolute(options.out_dir);
    const std::string summary = Absolute(options.summary);
    const std::string program_folder =
        options.program_folder.empty() ? platform::ExecutableFolder() : options.program_folder;
    // Used for whatever ends the run before the exports start; nothing goes to results_out then.
    const auto stop = [&](const std::string& message) {
        err << Shown("kavbatch: " + message) << "\n";
        return kExitFailed;
    };

    if (!platform::DirectoryExists(out_dir)) {
        if (platform::FileExists(out_dir)) {
            return stop(std::string(kMsgOutDirNotFolder) + "\n" + platform::NativeToUtf8(out_dir));
        }
        // Made with any missing parent folders, before the database is opened.
        if (!platform::CreateDirectories(out_dir)) {
            return stop(std::string(kMsgOutDirNotMade) + "\n" + platform::NativeToUtf8(out_dir));
        }
    }
    platform::Transcript transcript;
    try {
        if (const std::optional<std::string> path = platform::GetEnvNonEmpty("KAVHJN_TRANSCRIPT")) {
            // The current directory is still the caller's here, so a relative path in the variable
            // is resolved like those on the command line.
            transcript = platform::Transcript::Open(Absolute(*path));
        }
    } catch (const std::exception& error) {
        return stop(error.what());
    }
    // Objects on the stack are destroyed in reverse order, so on every return from here on the old
    // directory comes back first and the earlier interface after it.
    const InstalledUi ui(std::make_unique<BatchUi>(std::move(transcript)));
    const hostlib::ProgramConfig config = hostlib::LoadProgramConfig(program_folder);
    const WorkingFolder folder(program_folder);
    InitJetAccessDLL();
    InitWinLibDLL();

    // Declared outside the block below because both outlive the planning library, which is gone at
    // the end of the block, before the workers make theirs.
    std::vector<DataSetResult> results;
    std::vector<std::size_t> to_export;
    {
        // The plan, on this thread's own library.
        const ThreadLibrary library(database, config.access_word);
        if (library.status() != kJetOk) {
            return stop(app::InitFailedMessage(library.status(), database) + "\n" +
                        platform::NativeToUtf8(database));
        }
        std::vector<JetDataSetInfo> sets;
        if (g_jet_access->ListDataSets(&sets) != kJetOk) {
            return stop(app::InitFailedMessage(kJetDatabaseError, database));
        }
        if (sets.empty()) {
            return stop(kMsgNoDataSets);
        }
        results = ChooseDataSets(sets, options.data_ids);
        to_export = Plan(out_dir, &results);
    }
    // The report as the component writes it: asked for here, or by [Output] Report=1.
    ExportAll(options, database, config.access_word, config.write_report, to_export, &results, err);

    out << Shown(SummaryText(results)) << std::flush;
    // A summary file that cannot be written makes the run a failure even if every data set was
    // exported. The text summary has already been printed by then.
    int status = ExitStatus(results);
    if (!summary.empty() && !WriteSummaryFile(summary, results, err)) {
        status = kExitFailed;
    }
    if (results_out != nullptr) {
        *results_out = std::move(results);
    }
    return status;
}

int RunKavbatch(const std::vector<std::string>& args) {
    Options options;
    int status = kExitFailed;
    if (!ParseArgs(args, &options, std::cout, std::cerr, &status)) {
        return status;
    }
    // The bar redraws itself, which makes sense on a terminal but not in a log file or a pipe.
    options.progress = platform::StandardErrorIsTerminal();
    status = RunBatch(options, std::cout, std::cerr);
    // Output may fail only when it is flushed, for example on a full disk. The status changes only
    // if it was a success; one for skipped or failed data sets is kept.
    if (!std::cout.flush() && status == kExitWritten) {
        std::cerr << "kavbatch: standard output could not be written\n";
        status = kExitFailed;
    }
    return status;
}

}  // namespace kavbatch
