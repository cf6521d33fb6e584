// kavbatch: exports every corporate data set of an accounting database, or the ones named, into
// a folder, each through the component's own aggregator and writer under the file name its
// conditions dialog proposes. Data sets run side by side on worker threads, each worker with
// its own read-only connection and library objects.
//
//   kavbatch DB OUTDIR [DATA_ID...] [--overwrite] [--report] [--jobs N] [--summary FILE.csv]
//
// An existing file is replaced only with --overwrite (else that data set is skipped);
// --report, or [Output] Report=1 in kavhjn_g.ini as for the component, writes the schedule
// report beside each file; individual proprietors' data sets are skipped; a data set that fails
// does not stop the others. The summary goes to standard output (and to FILE.csv); a progress bar
// to standard error when it is a terminal.
//
// Exit status: 0 every data set written, 1 some skipped (none failed), 2 any failed, the
// database could not be read, or the command line is wrong. Texts are UTF-8 (the system's
// code page on Windows).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kavbatch/export.h"

namespace kavbatch {

inline constexpr int kExitWritten = 0;
inline constexpr int kExitSkipped = 1;
inline constexpr int kExitFailed = 2;

struct Options {
    std::string database;               // native
    std::string out_dir;                // native
    std::vector<std::string> data_ids;  // UTF-8, in the order given, each once; empty = all
    bool overwrite = false;
    bool report = false;
    int jobs = 0;         // 0 = the number of processors
    std::string summary;  // native path of the CSV; empty = none
    // The program folder: its kavhjn_g.ini gives the access word, its SUPPORT.INF the product
    // values of the files (as the component reads them); empty = the running program's.
    std::string program_folder;
    bool progress = false;  // draw the progress bar on err
};

// Reads the command line (without the program's name). False after writing the usage (for
// --help, with *status 0) or the reason it is wrong to err (*status kExitFailed); --version
// prints the version to out (*status 0).
bool ParseArgs(const std::vector<std::string>& args, Options* options, std::ostream& out,
               std::ostream& err, int* status);

// Runs the batch and writes its summary; the results in the order of the data sets (data_id
// order, or the order named). The exit status.
int RunBatch(const Options& options, std::ostream& out, std::ostream& err,
             std::vector<DataSetResult>* results = nullptr);

// The exit status of a batch with these results.
int ExitStatus(const std::vector<DataSetResult>& results);

// The program's entry: ParseArgs of the arguments after the program name (native text), then
// RunBatch on the standard streams.
int RunKavbatch(const std::vector<std::string>& args);

}  // namespace kavbatch
