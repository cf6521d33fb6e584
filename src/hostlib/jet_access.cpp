/*
 * Carries out the library's operations as checks around one AccountingDb: arguments first, then
 * whether a database or data set is open, then the query, whose status code goes back to the
 * caller. Init opens the database and OpenDataSet loads one data set's row into the shared
 * JetState, from which the control records are packed. FindGenka then walks the ledger in batches
 * and keeps their supplementary records for ReadGenkaHoCode. Term and a successful OpenDataSet
 * both run Forget, so no cursor or cached record passes from one data set to another.
 */
#include "hostlib/jet_access.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "hostlib/accounting_db.h"
#include "hostlib/config.h"
#include "platform/files.h"

namespace hostlib {

struct JetState {
    std::unique_ptr<AccountingDb> db;
    std::string database_path;   // set by SetDatabasePath; else the configured one
    std::string program_folder;  // set by SetProgramFolder; else the program's own
    std::string open_path;       // the database file Init opened; empty while closed
    // The journal or log beside the database that made the last Init fail.
    std::optional<platform::CompanionCheck> refused_companion;
    // Not touched by Forget, like the two paths set by the caller, so the tables outlast Init,
    // Term and a change of data set.
    std::int32_t master[2][92] = {};

    // The chosen data set, read once when it is chosen.
    std::string data_id;
    DataSetRow data_set;
    std::uint64_t serial = 1;

    // The ledger cursor: where the last batch ended, so that the next one continues there
    // (next_seq: the sequence number it starts from; none after the largest one).
    long next_start = -1;
    std::optional<std::int64_t> next_seq;
    // The supplementary records of the last batch, by row id.
    std::vector<std::pair<std::int64_t, S_GENKAHO>> batch;

    // An empty data_id is the mark for "none chosen"; there is no separate flag.
    bool DataSetOpen() const { return db && !data_id.empty(); }
    // Drops all that belongs to the chosen data set and ends a ledger read still in progress. The
    // serial goes up even when nothing was chosen, so callers may reload a cache needlessly but do
    // not keep a stale one.
    void Forget() {
        if (db) {
            db->EndRead();
        }
        data_id.clear();
        data_set = DataSetRow{};
        ++serial;
        next_start = -1;
        next_seq.reset();
        batch.clear();
    }
};

}  // namespace hostlib

using hostlib::JetState;

short InitJetAccessDLL() {
    return kJetOk;
}

CJetAccessSession::CJetAccessSession() : state_(std::make_unique<JetState>()) {}
// Defined here because destroying the unique_ptr needs the complete JetState, which the header
// only declares.
CJetAccessSession::~CJetAccessSession() = default;

short CJetAccessFile::GetVersion(JET_VERSION* version) const {
    if (version == nullptr) {
        return kJetBadArgument;
    }
    version->major = 6;
    version->minor = 15;
    version->letter = 'N';
    return kJetOk;
}

short CJetAccessCheck::CheckFile(const char* path) const {
    if (path == nullptr || *path == '\0') {
        return kJetBadArgument;
    }
    std::string full = path;
    // Only a bare name is joined to the program folder; a relative path that contains a separator
    // is passed on as it stands.
    if (!platform::IsAbsolutePath(full) &&
        full.find(platform::kPathSeparator) == std::string::npos) {
        const std::string& folder = state().program_folder;
        full = platform::JoinPath(folder.empty() ? platform::ExecutableFolder() : folder, full);
    }
    return platform::FileExists(full) ? kJetOk : kJetNoFile;
}

namespace {

// Packs one control record of the chosen data set: exactly one of the pointers is the
// caller's record, the others are null.
short ReadControlRecord(const JetState& s, const void* record, S_KANRI* kanri, S_KANRI2* kanri2,
                        S_KANRI3* kanri3, S_ENV* env) {
    // The caller's pointer comes a second time as record because null among the typed pointers
    // means "not this kind", which would hide a null argument.
    if (record == nullptr) {
        return kJetBadArgument;
    }
    if (!s.DataSetOpen()) {
        return kJetNotOpen;
    }
    return hostlib::PackDataSet(s.data_set, kanri, kanri2, kanri3, env).code;
}

}  // namespace

short CJetAccessRead::ReadKanri(S_KANRI* kanri) {
    return ReadControlRecord(state(), kanri, kanri, nullptr, nullptr, nullptr);
}

short CJetAccessRead::ReadKanri2(S_KANRI2* kanri2) {
    return ReadControlRecord(state(), kanri2, nullptr, kanri2, nullptr, nullptr);
}

short CJetAccessRead::ReadKanri3(S_KANRI3* kanri3) {
    return ReadControlRecord(state(), kanri3, nullptr, nullptr, kanri3, nullptr);
}

short CJetAccessRead::ReadEnv(S_ENV* env) {
    return ReadControlRecord(state(), env, nullptr, nullptr, nullptr, env);
}

short CJetAccessRead::ReadGenkaHoCode(S_GENKA* genka, S_GENKAHO* genkaho) {
    if (genka == nullptr || genkaho == nullptr) {
        return kJetBadArgument;
    }
    JetState& s = state();
    if (!s.DataSetOpen()) {
        return kJetNotOpen;
    }
    const std::int64_t row_id = hostlib::LoadRowId(*genka);
    // A hit saves a query and gives the supplementary record read together with the ledger record,
    // even if a writer has changed the asset since.
    for (const auto& [id, record] : s.batch) {
        if (id == row_id) {
            *genkaho = record;
            return kJetOk;
        }
    }
    // Reached for an asset outside the last batch, such as one the caller kept from an earlier
    // batch.
    hostlib::PackedAsset asset;
    const hostlib::DbStatus status = s.db->ReadAsset(s.data_id, row_id, &asset);
    if (!status) {
        return status.code;
    }
    *genkaho = asset.genkaho;
    return kJetOk;
}

short CJetAccessFindRead::FindGenka(FIND_PARAM* param, S_GENKA* buffer, long start, short max,
                                    short* got, short /*flag*/) {
    if (param == nullptr || buffer == nullptr || got == nullptr) {
        return kJetBadArgument;
    }
    *got = 0;
    // *got is already 0 here, so the failures from this point on report no records.
    if (param->search_kind != 1 || start < 0 || max < 0 || max > kGenkaBatch) {
        return kJetBadArgument;
    }
    JetState& s = state();
    if (!s.DataSetOpen()) {
        return kJetNotOpen;
    }
    // Continue the cursor when the caller asks for the records right after the last batch;
    // any other start is counted from the beginning of the ledger. The cursor only moves
    // forward: each batch starts after the last sequence number read.
    std::int64_t from = hostlib::kFirstSeq;
    // For example, a first call with start 0 that yields 30 records sets next_start to 30. A call
    // with start 30 then skips nothing and reads from next_seq, while start 45 would read from
    // kFirstSeq and skip 45 records.
    std::int64_t skip = start;
    std::vector<hostlib::PackedAsset> assets;
    if (start == s.next_start && start > 0) {
        skip = 0;
        if (!s.next_seq) {
            max = 0;  // the last batch ended at the largest sequence number there can be
        } else {
            from = *s.next_seq;
        }
    }
    const hostlib::DbStatus status = s.db->ReadLedger(s.data_id, from, skip, max, &assets);
    if (!status) {
        // Without a cursor the next call counts from the beginning again. The batch stays, since
        // it still matches the records handed out before.
        s.next_start = -1;
        return status.code;
    }
    // Refilled in step with buffer, so the records just handed out are the ones ReadGenkaHoCode
    // finds without a query.
    s.batch.clear();
    for (std::size_t i = 0; i < assets.size(); ++i) {
        std::memcpy(&buffer[i], &assets[i].genka, sizeof(S_GENKA));
        s.batch.emplace_back(assets[i].row_id, assets[i].genkaho);
    }
    *got = static_cast<short>(assets.size());
    s.next_start = start + static_cast<long>(assets.size());
    if (!assets.empty()) {
        s.next_seq = hostlib::NextSeq(assets.back().seq);
    } else {
        // next_seq still belongs to an earlier batch here. If a call with start 500 found nothing
        // and 500 were kept, a repeated call would match it and wrongly continue from that old
        // position.
        s.next_start = -1;
    }
    return kJetOk;
}

short CJetAccessFindRead::TallyGenka(std::span<const std::string> conditions,
                                     std::int32_t period_from, std::int32_t period_to,
                                     std::int64_t* counts) {
    // Null counts are accepted only with no conditions, when there is nothing to copy.
    if (counts == nullptr && !conditions.empty()) {
        return kJetBadArgument;
    }
    const JetState& s = state();
    if (!s.DataSetOpen()) {
        return kJetNotOpen;
    }
    // Gathered apart from counts, so a failed tally leaves the caller's array as it was.
    std::vector<std::int64_t> tally;
    const hostlib::DbStatus status =
        s.db->TallyAssets(s.data_id, conditions, period_from, period_to, &tally);
    if (!status) {
        return status.code;
    }
    std::copy(tally.begin(), tally.end(), counts);
    return kJetOk;
}

short CJetAccessFindRead::BeginLedgerRead() {
    const JetState& s = state();
    if (!s.DataSetOpen()) {
        return kJetNotOpen;
    }
    return s.db->BeginRead().code;
}

// A JetLedgerRead may call this after Term has already dropped the database, hence the test for
// null.
void CJetAccessFindRead::EndLedgerRead() {
    if (state().db) {
        state().db->EndRead();
    }
}

CJetAccess::CJetAccess() = default;
CJetAccess::~CJetAccess() = default;

void CJetAccess::MasterInit(const MAXDATACOUNT& first, const MAXDATACOUNT& second) {
    std::copy(std::begin(first), std::end(first), state().master[0]);
    std::copy(std::begin(second), std::end(second), state().master[1]);
}

short CJetAccess::Init(const char* access_word, short, short, void*) {
    JetState& s = state();
    // The old database is closed before the new one is tried, so a failed Init leaves nothing
    // open, not the previous database.
    Term();
    const std::string path =
        s.database_path.empty() ? hostlib::LoadProgramConfig().database_path : s.database_path;
    std::unique_ptr<hostlib::AccountingDb> db;
    const hostlib::DbStatus status =
        hostlib::AccountingDb::Open(path, hostlib::AccountingDb::Mode::ReadOnly, &db);
    // Replaced before the status is tested, so a refusal from an earlier Init does not linger
    // after a later attempt.
    s.refused_companion = status.companion;
    if (!status) {
        return status.code;
    }
    // Until the word is accepted only the local pointer owns the database, so a refusal closes it
    // on return.
    if (access_word == nullptr || !db->CheckAccessWord(access_word)) {
        return kJetAccessDenied;
    }
    s.db = std::move(db);
    s.open_path = path;
    return kJetOk;
}

// The result points into the state and is good until the next Init or the end of this object; Term
// leaves it alone.
const platform::CompanionCheck* CJetAccess::RefusedCompanion() const {
    return state().refused_companion ? &*state().refused_companion : nullptr;
}

// May be called with nothing open. The database goes first, so Forget finds db null and skips
// EndRead.
void CJetAccess::Term() {
    state().db.reset();
    state().open_path.clear();
    state().Forget();
}

short CJetAccess::ListDataSets(std::vector<JetDataSetInfo>* out) const {
    if (out == nullptr) {
        return kJetBadArgument;
    }
    // Cleared before the checks that follow, so a closed database or a failed query leaves an
    // empty list, not old entries.
    out->clear();
    if (!state().db) {
        return kJetNotOpen;
    }
    std::vector<hostlib::DataSetRow> rows;
    const hostlib::DbStatus status = state().db->ListDataSets(&rows);
    if (!status) {
        return status.code;
    }
    for (const auto& row : rows) {
        out->push_back({row.data_id, row.company_name, static_cast<int>(row.business_form),
                        static_cast<std::int32_t>(row.period_from),
                        static_cast<std::int32_t>(row.period_to), row.member_code});
    }
    return kJetOk;
}

short CJetAccess::OpenDataSet(std::string_view data_id) {
    JetState& s = state();
    if (!s.db) {
        return kJetNotOpen;
    }
    hostlib::DataSetRow row;
    const hostlib::DbStatus status = s.db->LoadDataSet(data_id, &row);
    if (!status) {
        return status.code;
    }
    // Whatever code the check gives, an unusable row is reported as a database error.
    if (hostlib::DbStatus check = hostlib::CheckDataSet(row); !check) {
        return kJetDatabaseError;
    }
    // The new row is loaded and checked by now, so the failures above keep the previous data set,
    // its cursor and the serial. Forget must run before the assignments, because it clears both
    // fields.
    s.Forget();
    s.data_id = std::string(data_id);
    s.data_set = std::move(row);
    return kJetOk;
}

std::string CJetAccess::OpenDatabasePath() const {
    return state().open_path;
}

std::string CJetAccess::OpenDataSetId() const {
    return state().data_id;
}

// A new object gives 1, the Term inside the first Init makes it 2, and the first OpenDataSet 3.
// Choosing the same data set again also raises it.
std::uint64_t CJetAccess::SelectionSerial() const {
    return state().serial;
}

// Takes effect at the next Init; an empty path brings back the configured one.
void CJetAccess::SetDatabasePath(std::string path) {
    state().database_path = std::move(path);
}

void CJetAccess::SetProgramFolder(std::string folder) {
    state().program_folder = std::move(folder);
}

// 0 gives the first table and any other value the second; the pointer leads to 92 entries owned by
// this object, which a later MasterInit overwrites.
const std::int32_t* CJetAccess::MasterTable(int which) const {
    return state().master[which == 0 ? 0 : 1];
}
