/*
 * Runs one command of the database tool: RunKavjet makes a Session, and RunCommand sorts the
 * arguments into plain ones and options and hands both to the function of the command. Each of
 * those checks its own arguments first, opens or creates the database, does its work and returns
 * the exit status. Results go to out, faults to err through the Session. Import works on two
 * threads: the calling one reads the file while an AssetStorer writes the rows, and the import is
 * committed only after both have ended well.
 */
#include "kavjet/commands.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "hostlib/accounting_db.h"
#include "hostlib/config.h"
#include "kavjet/check.h"
#include "kavjet/dataset_json.h"
#include "platform/files.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace kavjet {
namespace {

using hostlib::AccountingDb;
using hostlib::DbStatus;

// Goes to the error stream after a wrong command line, and to standard output above kHelp when
// help is asked for.
constexpr std::string_view kUsage =
    "usage: kavjet create DB [--access-word WORD]\n"
    "       kavjet import DB [--replace] FILE...\n"
    "       kavjet list DB\n"
    "       kavjet export DB DATA_ID\n"
    "       kavjet remove DB DATA_ID\n"
    "       kavjet check FILE...\n"
    "       kavjet --help\n";

constexpr std::string_view kHelp =
    "kavjet: the accounting database tool.\n"
    "  create   makes a new, empty database storing the access word (the configured one\n"
    "           unless --access-word is given); an existing file is refused\n"
    "  import   adds each data-set file (JSON) in its own transaction; a file with any\n"
    "           fault imports nothing; --replace replaces a data set of the same data_id\n"
    "  list     one line per data set: data_id, company, form, period, assets\n"
    "  export   writes the data set as a data-set file to standard output\n"
    "  remove   deletes the data set and its assets\n"
    "  check    checks interchange files against the schema, naming the line and the rule\n"
    "           broken\n";

// A path of the command line (native) as a message shows it.
std::string Shown(std::string_view path) {
    return platform::ShownText(platform::NativeToUtf8(path), 2 * platform::kShownChars);
}

// The arguments of one command after its name: the plain ones in order, and the options.
struct Arguments {
    std::vector<std::string> plain;
    bool replace = false;
    // Empty means the option was not given; Create then takes the configured word, and RunCommand
    // refuses a set one for the other commands.
    std::optional<std::string> access_word;
};

// The two streams of a run and the ways to report on them. It holds references, so both streams
// must outlive it.
class Session {
public:
    Session(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    // Usage and Fail return the exit status that goes with their message, so that a command can
    // end with "return s.Fail(...)".
    int Usage(std::string_view problem) {
        err_ << "kavjet: " << problem << "\n" << kUsage;
        return kExitUsage;
    }
    int Fail(std::string_view message) {
        err_ << "kavjet: " << message << "\n";
        return kExitFailed;
    }
    // Writes the message without deciding the status, for callers that go on afterwards, as Import
    // does with its next file.
    void Report(std::string_view message) { err_ << "kavjet: " << message << "\n"; }
    std::ostream& out() { return out_; }
    std::ostream& err() { return err_; }

    // Opens the database; reports and returns null on failure. A change a stopped writer left
    // is rolled back first, as a writer's open does, and said so.
    std::unique_ptr<AccountingDb> Open(const std::string& path, AccountingDb::Mode mode) {
        std::unique_ptr<AccountingDb> db;
        DbStatus status = AccountingDb::Open(path, mode, &db);
        // The rollback happens for a read-only open too. It is tried once: if it fails, or the
        // second open does, the status left here is the one reported below.
        if (status.code == kJetInterrupted) {
            status = AccountingDb::RollBackInterruptedChange(path);
            if (status.ok()) {
                Report(Shown(path) +
                       ": a change left unfinished by a stopped writer was rolled back");
                status = AccountingDb::Open(path, mode, &db);
            }
        }
        if (!status.ok()) {
            Report(Shown(path) + ": " + status.description);
            return nullptr;
        }
        return db;
    }

private:
    std::ostream& out_;
    std::ostream& err_;
};

int Create(Session& s, const Arguments& args) {
    if (args.plain.size() != 1 || args.replace) {
        return s.Usage("create takes DB and optionally --access-word WORD");
    }
    const std::string& path = args.plain[0];
    if (platform::AnythingAt(path)) {
        return s.Fail(Shown(path) + ": already exists; create makes a new database only");
    }
    const std::string word =
        args.access_word ? *args.access_word : hostlib::LoadProgramConfig().access_word;
    std::unique_ptr<AccountingDb> db;
    const DbStatus status = AccountingDb::Create(path, word, &db);
    if (!status.ok()) {
        return s.Fail(Shown(path) + ": " + status.description);
    }
    s.out() << "created " << platform::NativeToUtf8(path) << "\n";
    return kExitOk;
}

// Stores the assets of one import on a thread of its own while the file is still being read,
// so that reading the file and writing the database go on side by side; a few batches wait
// at most, so memory stays that of a few hundred assets. The database serves this thread
// alone until Finish.
class AssetStorer {
public:
    explicit AssetStorer(hostlib::DataSetImport& import)
        : import_(import), thread_([this] { Run(); }) {}
    ~AssetStorer() { Join(); }
    AssetStorer(const AssetStorer&) = delete;
    AssetStorer& operator=(const AssetStorer&) = delete;

    // Takes the asset to be stored, leaving in its place a row stored before (whose memory the
    // reader uses again); false once storing has failed (Finish says why).
    bool Store(hostlib::AssetRow& asset) {
        // A batch taken from the spares still has its old rows, so filled_ and not the size says
        // where the next asset goes; the vector grows only when it has no row left to reuse.
        if (filled_ == batch_.size()) {
            batch_.emplace_back();
        }
        std::swap(batch_[filled_++], asset);
        // A failure on the storing thread is noticed here only when a batch is full, so up to 127
        // more assets may be accepted after it.
        return filled_ < kBatch || HandOver();
    }

    // Stores what is left and ends the thread: the first failure, or ok. Memory that ran out
    // on the thread runs out here (std::bad_alloc), as it would have on this one.
    DbStatus Finish() {
        // The result can be ignored: a failure is kept in status_, which is returned below. The
        // last batch is usually not full, and without this call its rows would never reach the
        // thread.
        HandOver();
        Join();
        // These members can be read without the mutex now, because the thread that wrote them has
        // been joined.
        if (out_of_memory_) {
            throw std::bad_alloc();
        }
        return status_;
    }

private:
    static constexpr std::size_t kBatch = 128;
    // This bounds the memory: one batch being filled, four queued and one being stored make 6
    // batches, or 768 rows. Stored batches are used again before new ones are made, so the spares
    // do not add to that.
    static constexpr std::size_t kWaiting = 4;  // batches queued at most

    void Join() {
        // Finish joins the thread and the destructor calls this again; the second call finds
        // nothing to join. When Finish is not reached because of an exception, the destructor's
        // call ends the thread.
        if (thread_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                // Set under the mutex: otherwise the thread could test its condition, miss the
                // notification sent just before it sleeps, and never wake.
                done_ = true;
            }
            changed_.notify_all();
            thread_.join();
        }
    }

    // Called by the reader only. Queues the filled rows, waiting while kWaiting batches are queued
    // already; with nothing filled it queues nothing. Returns false once storing has failed.
    bool HandOver() {
        std::unique_lock<std::mutex> lock(mutex_);
        // A failure must end the wait too, since the reader has to learn of it and stop.
        changed_.wait(lock, [this] { return queue_.size() < kWaiting || failed_; });
        if (failed_) {
            // The rows are given up, and the batch is filled again from its start if more assets
            // come.
            filled_ = 0;
            return false;
        }
        if (filled_ > 0) {
            queue_.push_back({std::move(batch_), filled_});
            batch_.clear();
            // With no spare the batch stays empty, and Store adds rows to it one by one.
            if (!spare_.empty()) {
                batch_ = std::move(spare_.back());
                spare_.pop_back();
            }
            filled_ = 0;
            changed_.notify_all();
        }
        return true;
    }

    // The body of the storing thread. It holds the mutex except while it writes to the database,
    // and goes on until done_ is set and the queue is empty, so batches handed over before the end
    // are still stored.
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !queue_.empty() || done_; });
            if (queue_.empty()) {
                return;
            }
            Batch batch = std::move(queue_.front());
            queue_.pop_front();
            // There is room in the queue now; this wakes a reader waiting in HandOver.
            changed_.notify_all();
            // Writing is the slow part; with the mutex held the reader could not queue its next
            // batch meanwhile.
            lock.unlock();
            DbStatus stored;
            bool out_of_memory = false;
            try {
                // Only the filled rows count. Of 300 assets the batches hold 128, 128 and 44; if
                // the third is a reused one, its other 84 rows are old ones that must not be
                // stored again.
                for (std::size_t i = 0; i < batch.filled; ++i) {
                    // The reader has checked every value with the library's own checks.
                    if (stored = import_.AddChecked(batch.rows[i]); !stored.ok()) {
                        break;
                    }
                }
            } catch (const std::bad_alloc&) {
                // An exception that left the thread's function would end the whole program, so it
                // is carried over as a flag and thrown again by Finish.
                out_of_memory = true;
                stored = DbStatus::Fail(kJetDatabaseError, "out of memory");
            }
            lock.lock();
            spare_.push_back(std::move(batch.rows));
            out_of_memory_ = out_of_memory_ || out_of_memory;
            // The first failure is the one kept. Queued batches are dropped, as the import cannot
            // be committed any more, and the thread then waits for done_.
            if (!stored.ok() && !failed_) {
                failed_ = true;
                status_ = stored;
                queue_.clear();
                changed_.notify_all();
            }
        }
    }

    struct Batch {
        std::vector<hostlib::AssetRow> rows;
        std::size_t filled = 0;  // the rows to store
    };

    hostlib::DataSetImport& import_;
    std::vector<hostlib::AssetRow> batch_;  // the reader's, not yet handed over
    std::size_t filled_ = 0;
    // Guards the queue, the spares, the flags and the status, which both threads use. batch_ and
    // filled_ belong to the reader alone and need no lock.
    std::mutex mutex_;
    // Serves both directions, the reader waiting for room and the thread waiting for work, hence
    // notify_all throughout.
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    std::vector<std::vector<hostlib::AssetRow>> spare_;  // stored batches, for the reader
    bool done_ = false;
    bool failed_ = false;
    bool out_of_memory_ = false;
    DbStatus status_;
    // Declared last on purpose: members are initialized in the order of declaration, and Run uses
    // the others as soon as the thread starts.
    std::thread thread_;
};

int Import(Session& s, const Arguments& args) {
    if (args.plain.size() < 2 || args.access_word) {
        return s.Usage("import takes DB, optionally --replace, and one or more FILEs");
    }
    std::unique_ptr<AccountingDb> db = s.Open(args.plain[0], AccountingDb::Mode::ReadWrite);
    if (!db) {
        return kExitFailed;
    }
    // One failed file makes the whole command fail, but the files after it are still tried, and
    // those committed before it stay.
    int status = kExitOk;
    for (std::size_t i = 1; i < args.plain.size(); ++i) {
        const std::string& path = args.plain[i];
        // The assets are stored as the file is read, in the import's one transaction; a file
        // with a fault, or a data set already there, leaves nothing (the import is dropped).
        std::unique_ptr<hostlib::DataSetImport> import;
        if (const DbStatus begun = db->BeginImport(&import); !begun.ok()) {
            s.Report(Shown(path) + ": " + begun.description);
            status = kExitFailed;
            continue;
        }
        // Declared after the import it refers to, so it is destroyed first: its thread has ended
        // before the import goes, also when reading throws.
        AssetStorer storer(*import);
        const ParseResult parsed = ReadDataSetFile(
            path, [&storer](hostlib::AssetRow& asset) { return storer.Store(asset); });
        // Must come before anything else uses the database or the import, which the storing thread
        // has to itself until then. It is called even when the file had a fault, so that both
        // kinds of failure can be reported.
        const DbStatus stored = storer.Finish();
        if (!parsed.ok() || !stored.ok()) {
            for (const std::string& line : parsed.errors) {
                s.Report(line);
            }
            if (!stored.ok()) {
                s.Report(Shown(path) + ": " + stored.description);
            }
            status = kExitFailed;
            continue;
        }
        const hostlib::DataSetRow& set = parsed.file->data_set;
        hostlib::DataSetRow existing;
        // Checked only now because the data_id comes from the file just read; the rows stored so
        // far go when the import is dropped.
        if (!args.replace && db->LoadDataSet(set.data_id, &existing).ok()) {
            s.Report(Shown(path) + ": data set " + platform::ShownText(set.data_id) +
                     " is already in the database; --replace replaces it");
            status = kExitFailed;
            continue;
        }
        if (const DbStatus imported = import->Commit(set, args.replace); !imported.ok()) {
            s.Report(Shown(path) + ": " + imported.description);
            status = kExitFailed;
            continue;
        }
        const std::size_t count = import->size();
        s.out() << "imported " << set.data_id << " (" << Printable(set.company_name)
                << "): " << count << (count == 1 ? " asset\n" : " assets\n");
    }
    return status;
}

int List(Session& s, const Arguments& args) {
    if (args.plain.size() != 1 || args.replace || args.access_word) {
        return s.Usage("list takes DB");
    }
    std::unique_ptr<AccountingDb> db = s.Open(args.plain[0], AccountingDb::Mode::ReadOnly);
    if (!db) {
        return kExitFailed;
    }
    std::vector<hostlib::DataSetRow> rows;
    if (const DbStatus status = db->ListDataSets(&rows); !status.ok()) {
        return s.Fail(Shown(args.plain[0]) + ": " + status.description);
    }
    s.out() << "data_id\tcompany\tform\tperiod\tassets\n";
    for (const hostlib::DataSetRow& row : rows) {
        std::int64_t assets = 0;
        if (const DbStatus status = db->CountAssets(row.data_id, &assets); !status.ok()) {
            // A failed count ends the list here, after the rows already written.
            return s.Fail(Shown(args.plain[0]) + ": " + status.description);
        }
        s.out() << Printable(row.data_id) << '\t' << Printable(row.company_name) << '\t'
                << row.business_form << '\t' << row.period_from << '-' << row.period_to << '\t'
                << assets << '\n';
    }
    return kExitOk;
}

int Export(Session& s, const Arguments& args) {
    if (args.plain.size() != 2 || args.replace || args.access_word) {
        return s.Usage("export takes DB and DATA_ID");
    }
    std::unique_ptr<AccountingDb> db = s.Open(args.plain[0], AccountingDb::Mode::ReadOnly);
    if (!db) {
        return kExitFailed;
    }
    const std::string& id = args.plain[1];
    hostlib::DataSetRow data_set;
    if (const DbStatus status = db->LoadDataSet(id, &data_set); !status.ok()) {
        return s.Fail(Shown(args.plain[0]) + ": " + status.description);
    }
    // Written as read, a batch at a time: the ledger is never held whole. A fault met on the
    // way stops the export there, said on the error stream and in the exit status.
    DataSetJsonStream stream(s.out());
    // An empty error means that all is well so far; the first text set here or in the loop ends
    // the export.
    std::string error = stream.Begin(data_set);
    std::vector<hostlib::PackedAsset> batch;
    std::optional<std::int64_t> from = hostlib::kFirstSeq;
    constexpr int kBatch = 1000;
    do {
        if (const DbStatus status = db->ReadLedger(id, *from, 0, kBatch, &batch); !status.ok()) {
            return s.Fail(Shown(args.plain[0]) + ": " + status.description);
        }
        // A fault stops the batch at that asset, and the loop's condition then stops the reading.
        for (std::size_t i = 0; error.empty() && i < batch.size(); ++i) {
            error = stream.Asset(hostlib::UnpackAsset(batch[i].genka, batch[i].genkaho));
        }
        if (!batch.empty()) {
            from = hostlib::NextSeq(batch.back().seq);
        }
        // Tested after each batch, so that a closed pipe or a full disk does not let the rest of a
        // long ledger be read for nothing.
        if (!s.out()) {
            return s.Fail("standard output could not be written");
        }
    } while (error.empty() && batch.size() == static_cast<std::size_t>(kBatch) && from);
    // The end is written only for a complete data set; after a fault the output stays cut off
    // where it stopped.
    if (error.empty()) {
        error = stream.End();
    }
    if (!error.empty()) {
        return s.Fail("data set " + id + ": " + error + "; the export stopped there");
    }
    return kExitOk;
}

int Remove(Session& s, const Arguments& args) {
    if (args.plain.size() != 2 || args.replace || args.access_word) {
        return s.Usage("remove takes DB and DATA_ID");
    }
    std::unique_ptr<AccountingDb> db = s.Open(args.plain[0], AccountingDb::Mode::ReadWrite);
    if (!db) {
        return kExitFailed;
    }
    if (const DbStatus status = db->RemoveDataSet(args.plain[1]); !status.ok()) {
        return s.Fail(Shown(args.plain[0]) + ": " + status.description);
    }
    s.out() << "removed " << args.plain[1] << "\n";
    return kExitOk;
}

int RunCommand(Session& s, const std::vector<std::string>& args, std::ostream& out) {
    if (args.empty()) {
        return s.Usage("no command given");
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage << "\n" << kHelp;
        return kExitOk;
    }
    // Comes before the options are sorted out, so each argument after "check" is taken as a file
    // name, even one that begins with dashes.
    if (command == "check") {
        return RunCheck({args.begin() + 1, args.end()}, out, s.err());
    }

    Arguments parsed;
    bool options_end = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A single dash does not make an option: "-" and "-x" are plain arguments, and after "--"
        // everything is, so that a file whose name begins with two dashes can be given.
        if (options_end || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            parsed.plain.push_back(arg);
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--replace") {
            parsed.replace = true;
        } else if (arg == "--access-word") {
            if (i + 1 == args.size()) {
                return s.Usage("--access-word needs a WORD");
            }
            // The next argument is taken as the word whatever it looks like, even "--replace".
            parsed.access_word = args[++i];
        } else if (arg.starts_with("--access-word=")) {
            parsed.access_word = arg.substr(std::string_view("--access-word=").size());
        } else if (arg == "--help") {
            // Help ends the run before the command has touched a database.
            out << kUsage << "\n" << kHelp;
            return kExitOk;
        } else {
            // Only the option's name: a mistyped "--access-wrd=WORD" must not show the word.
            return s.Usage("unknown option " + arg.substr(0, arg.find('=')));
        }
    }
    if (parsed.access_word && command != "create") {
        return s.Usage("--access-word belongs to create only");
    }

    if (command == "create") {
        return Create(s, parsed);
    }
    if (command == "import") {
        return Import(s, parsed);
    }
    if (command == "list") {
        return List(s, parsed);
    }
    if (command == "export") {
        return Export(s, parsed);
    }
    if (command == "remove") {
        return Remove(s, parsed);
    }
    return s.Usage("unknown command " + platform::ShownText(command));
}

}  // namespace

int RunKavjet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Made outside the try block because the handler still reports through it.
    Session s(out, err);
    try {
        return RunCommand(s, args, out);
    } catch (const std::bad_alloc&) {
        // Unwinding closed the database, which rolls back the open transaction.
        return s.Fail("out of memory; the command was stopped and nothing it changed was kept");
    }
}

}  // namespace kavjet
