// One data set's export in a batch, as the component makes it after its conditions dialog:
// the aggregator CKavHjn_G_Kai and the interchange writer over the calling thread's library
// objects (hostlib/globals.h, made per thread by ThreadLibrary), the file written under the
// name the dialog proposes through a temporary file renamed into place. What the export
// showed and the figures of its schedules come back as a DataSetResult.
//
// Errors: nothing is thrown for a data set; a failure is its result (with the message the
// component shows for it). ThreadLibrary::status() is the database open's result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hostlib/records.h"
#include "schedules/schedules.h"

class CKavHjn_G_Kai;

namespace kavbatch {

enum class Outcome { kWritten, kSkipped, kFailed };

// The schedules in the order of the forms: 別表十六(一), (二), (六), (七), (八).
inline constexpr std::size_t kSchedules = schedules::kScheduleCount;

// Totals over a data set's schedules, as the schedule report adds them up: the limit is the
// ordinary limit and the special depreciation ((一), (二)), the period's limit ((六)) or the
// deductible amount ((八), its earlier periods and this one); booked is the depreciation
// booked; excess adds up each line's booked amount above its limit. (七) has none of them.
struct Figures {
    std::int64_t limit = 0;
    std::int64_t booked = 0;
    std::int64_t excess = 0;
};

struct DataSetResult {
    std::string data_id;  // UTF-8
    std::string company;  // UTF-8
    std::string period;   // "2023/04/01～2024/03/31"
    std::string file;     // native path of the file (or the one it would have had); may be empty
    Outcome outcome = Outcome::kFailed;
    std::vector<std::string> messages;  // UTF-8, in the order shown
    std::array<std::int64_t, kSchedules> lines{};
    Figures totals;
};

// The lines of each schedule and the totals of the lists an aggregator holds after its scan.
void CountSchedules(const CKavHjn_G_Kai& kai, DataSetResult* result);

// The library objects of the calling thread: its own database object on its own read-only
// connection to database, and the calculation objects over it; deleted again at the end.
class ThreadLibrary {
public:
    ThreadLibrary(const std::string& database, const std::string& access_word);
    ~ThreadLibrary();
    ThreadLibrary(const ThreadLibrary&) = delete;
    ThreadLibrary& operator=(const ThreadLibrary&) = delete;

    // 0 when the database is open and the objects exist; CJetAccess::Init's result otherwise
    // (kJetBadArgument when an object could not be made).
    short status() const { return status_; }

private:
    short status_ = 0;
};

// How the exports of a batch write their files.
struct ExportSettings {
    bool overwrite = false;  // replace an existing file (else the data set is skipped)
    bool report = false;     // also the schedule report <file>.html
};

// What the plan learnt of a data set from its control records, with the calling thread's
// library: company, period, whether it is an individual proprietor's and the file name the
// conditions dialog proposes. False (result failed, with the message) when the data set
// cannot be opened or read.
struct PlannedDataSet {
    bool individual = false;
    std::string file_name;  // native, without folder
};
bool PlanDataSet(const std::string& data_id, DataSetResult* result, PlannedDataSet* planned);

// Exports the data set into result->file on the calling thread's library (result holds what
// the plan found). The outcome: written; skipped when a file is already there (without
// overwrite) or the ledger has nothing to write; failed otherwise.
void ExportDataSet(const ExportSettings& settings, DataSetResult* result);

}  // namespace kavbatch
