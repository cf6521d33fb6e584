// The accounting database library as the program uses it: one CJetAccess object per run,
// whose parts CJetAccessFile, CJetAccessCheck, CJetAccessRead and CJetAccessFindRead are
// reached through it. Behind it lies one SQLite file (accounting_db.h); the records it fills
// are those of records.h.
//
// Errors: every operation that reports a result returns a signed 16-bit code, 0 = success;
// the other values are listed in JetResult. Reading never changes the database file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/records.h"
#include "platform/companion_file.h"

// Result codes of the library (0 = success).
enum JetResult : short {
    kJetOk = 0,
    kJetNotOpen = -1,        // no database open, or no data set chosen
    kJetNoFile = -2,         // the file is not there
    kJetNotDatabase = -3,    // the file is not an accounting database
    kJetWrongVersion = -4,   // an accounting database of another schema version
    kJetAccessDenied = -5,   // wrong access word
    kJetNotFound = -6,       // no such data set or asset
    kJetBadArgument = -7,    // a null record, an unknown search kind, a bad range
    kJetDatabaseError = -8,  // the database could not be read (locked, damaged)
    kJetTooLong = -9,        // a text or path does not fit its field
    kJetInterrupted = -10,   // a writer stopped in the middle of a change (its journal is left)
    kJetForeignFile = -11,   // a journal or log beside the database that may not be used
};

// The library's version, as GetVersion fills it (5 bytes).
#pragma pack(push, 1)
struct JET_VERSION {
    std::int16_t major;
    std::int16_t minor;
    char letter;
};
#pragma pack(pop)
static_assert(sizeof(JET_VERSION) == 5);

// A record-limit table handed to MasterInit.
using MAXDATACOUNT = std::int32_t[92];

// One data set as a selection dialog lists it (texts UTF-8).
struct JetDataSetInfo {
    std::string data_id;
    std::string company_name;
    int business_form = 0;
    std::int32_t period_from = 0;  // yyyymmdd
    std::int32_t period_to = 0;
    std::string member_code;
};

// Makes the library ready; called once at start. Returns 0.
short InitJetAccessDLL();

namespace hostlib {
class AccountingDb;
struct JetState;
}  // namespace hostlib

// The state the parts share: the open database, the chosen data set and the ledger cursor.
class CJetAccessSession {
public:
    CJetAccessSession();
    virtual ~CJetAccessSession();
    CJetAccessSession(const CJetAccessSession&) = delete;
    CJetAccessSession& operator=(const CJetAccessSession&) = delete;

protected:
    hostlib::JetState& state() const { return *state_; }

private:
    std::unique_ptr<hostlib::JetState> state_;
};

class CJetAccessFile : public virtual CJetAccessSession {
public:
    // Fills the library's version: 6, 15, 'N'. kJetBadArgument for null.
    short GetVersion(JET_VERSION* version) const;
};

class CJetAccessCheck : public virtual CJetAccessSession {
public:
    // 0 when the file is there. A bare name (no separator) is looked up in the program
    // folder; anything else is taken as a path.
    short CheckFile(const char* path) const;
};

class CJetAccessRead : public virtual CJetAccessSession {
public:
    // Fill the record from the chosen data set. kJetNotOpen when none is chosen.
    virtual short ReadKanri(S_KANRI* kanri);
    virtual short ReadKanri2(S_KANRI2* kanri2);
    virtual short ReadKanri3(S_KANRI3* kanri3);
    virtual short ReadEnv(S_ENV* env);
    // Fills the supplementary record of the asset whose ledger record genka is (one
    // returned by FindGenka). kJetNotFound when the asset is not in the chosen data set.
    virtual short ReadGenkaHoCode(S_GENKA* genka, S_GENKAHO* genkaho);
};

class CJetAccessFindRead : public virtual CJetAccessSession {
public:
    // Places up to max ledger records of the chosen data set back to back in buffer,
    // continuing after the first `start` records in sequence order, and sets *got to their
    // number; fewer than max means the end of the ledger. A pass that asks for start 0,
    // got, 2 x got ... continues a cursor, so reading the ledger whole costs O(n).
    // kJetBadArgument for a search kind other than 1, a negative start or max outside 0-30.
    virtual short FindGenka(FIND_PARAM* param, S_GENKA* buffer, long start, short max, short* got,
                            short flag);

    // --- Library extensions for reading a ledger at speed. ---

    // Counts the chosen data set's ledger records that meet each condition (SQL expressions
    // over the asset columns, see AccountingDb::TallyAssets), one count per condition into
    // counts, in one reading that packs no record. kJetNotOpen when no data set is chosen.
    virtual short TallyGenka(std::span<const std::string> conditions, std::int32_t period_from,
                             std::int32_t period_to, std::int64_t* counts);
    // Every tally and ledger read from BeginLedgerRead to EndLedgerRead sees one state of the
    // database (one read transaction); a writer's change is seen after EndLedgerRead, which
    // also ends it when the data set is closed or the database terminated.
    short BeginLedgerRead();
    void EndLedgerRead();
};

// Holds a ledger read (BeginLedgerRead) for a scope, or until End.
class JetLedgerRead {
public:
    explicit JetLedgerRead(CJetAccessFindRead* jet)
        : jet_(jet != nullptr && jet->BeginLedgerRead() == kJetOk ? jet : nullptr) {}
    ~JetLedgerRead() { End(); }
    JetLedgerRead(const JetLedgerRead&) = delete;
    JetLedgerRead& operator=(const JetLedgerRead&) = delete;
    void End() {
        if (jet_ != nullptr) {
            jet_->EndLedgerRead();
            jet_ = nullptr;
        }
    }

private:
    CJetAccessFindRead* jet_;
};

class CJetAccess : public CJetAccessFile,
                   public CJetAccessCheck,
                   public CJetAccessRead,
                   public CJetAccessFindRead {
public:
    CJetAccess();
    ~CJetAccess() override;

    // Keeps the two record-limit tables (the library enforces none of them here).
    void MasterInit(const MAXDATACOUNT& first, const MAXDATACOUNT& second);

    // Opens the accounting database read-only after checking the access word against the
    // one stored in it. The database path is the one set with SetDatabasePath, else the
    // configured one (hostlib/config.h). kJetNoFile, kJetNotDatabase, kJetWrongVersion,
    // kJetAccessDenied, kJetInterrupted, kJetForeignFile or kJetDatabaseError on failure;
    // nothing is left open then.
    short Init(const char* access_word, short reserved1, short reserved2, void* reserved3);
    // After Init failed with kJetForeignFile: the journal or log it did not use; else null.
    const platform::CompanionCheck* RefusedCompanion() const;
    // Closes what Init opened; no data set is chosen afterwards.
    void Term();

    // --- Library extensions used by the selection dialogs, the tools and the tests. ---

    // The data sets of the open database, in data_id order. kJetNotOpen when closed.
    short ListDataSets(std::vector<JetDataSetInfo>* out) const;
    // Makes the data set the chosen (open) one. kJetNotFound when there is none of that key.
    short OpenDataSet(std::string_view data_id);
    // The path of the database file Init opened, empty while none is open.
    std::string OpenDatabasePath() const;
    // The key of the chosen data set, empty when none.
    std::string OpenDataSetId() const;
    // A number that changes whenever another data set is chosen or the database is closed;
    // lets callers cache what they read from the control records.
    std::uint64_t SelectionSerial() const;

    // Use this database file instead of the configured one (tools and tests).
    void SetDatabasePath(std::string path);
    // Resolve bare names of CheckFile in this folder instead of the program folder.
    void SetProgramFolder(std::string folder);

    // The tables MasterInit kept (zeros before it ran).
    const std::int32_t* MasterTable(int which) const;
};
