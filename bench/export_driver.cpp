// The export of one data set as the component runs it around the aggregation, for timing:
// host objects and a non-interactive UI (host_setup.h), then CKavHjn_G_Kai SetCondition and
// Execute (count pass, scan pass, writing the interchange file).
//
// With --phases the three steps are driven one by one (CountGenka, ScanGenka, then the
// writer with the same lists as Execute hands it) and timed separately.
//
// Usage: bench_export DATABASE DATA_ID OUTPUT [--phases]
// Prints one line of key=value figures: targets (the ledger records counted), lines, line_bytes
// (the schedule line records the lists hold), seconds of each step, output bytes and the peak
// resident memory. Exit status 0 when the file was written, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include "aggregate/kavhjn_g_kai.h"
#include "host_setup.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "platform/files.h"
#include "xmlout/kavhjn_g_xml.h"

namespace {

// Records the lists hold, and their bytes.
struct LineTotals {
    std::size_t lines = 0;
    std::size_t bytes = 0;
    template <typename Record>
    void Add(const platform::RecordArray<Record>& list) {
        lines += list.GetCount();
        bytes += list.GetCount() * sizeof(Record);
    }
};

LineTotals Totals(const CKavHjn_G_Kai& kai) {
    LineTotals totals;
    schedules::ForEachList(kai.lists(), [&totals](const auto& list) { totals.Add(list); });
    return totals;
}

long long FileBytes(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return -1;
    }
    std::fseek(file, 0, SEEK_END);
    const long long size = std::ftell(file);
    std::fclose(file);
    return size;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || (argc == 5 && std::strcmp(argv[4], "--phases") != 0) || argc > 5) {
        std::fprintf(stderr, "usage: bench_export DATABASE DATA_ID OUTPUT [--phases]\n");
        return 1;
    }
    const std::string output = argv[3];
    const bool phases = argc == 5;
    const double start = bench::NowSeconds();
    const bench::HostSetup host(argv[1], argv[2]);
    if (!host.ok()) {
        return 1;
    }
    CKavHjn_G_Kai kai(platform::kNoWindow);
    if (kai.SetCondition(output, 1) != 1) {
        return 1;
    }
    const double ready = bench::NowSeconds();
    double counted = ready;
    double scanned = ready;
    LineTotals totals;
    int written = 0;
    if (!phases) {
        written = kai.Execute(platform::kNoWindow);
        totals = Totals(kai);
    } else if (JetLedgerRead ledger_read(g_jet_access); kai.CountGenka() == 1) {
        // The count and the scan in one read, as Execute runs them.
        counted = bench::NowSeconds();
        if (kai.ScanGenka() == 1) {
            ledger_read.End();
            scanned = bench::NowSeconds();
            totals = Totals(kai);
            CKavHjn_G_XML writer(platform::kNoWindow);
            written = kai.WriteOutput(writer);
        }
    }
    const double done = bench::NowSeconds();
    std::printf(
        "targets=%lld lines=%zu line_bytes=%zu setup_s=%.3f count_s=%.3f scan_s=%.3f "
        "write_s=%.3f total_s=%.3f output_bytes=%lld peak_rss_bytes=%ld messages=%d\n",
        static_cast<long long>(kai.targets()), totals.lines, totals.bytes, ready - start,
        phases ? counted - ready : 0.0, phases ? scanned - counted : 0.0,
        phases ? done - scanned : 0.0, done - start, FileBytes(output), bench::PeakResidentBytes(),
        host.messages());
    return written == 1 ? 0 : 1;
}
