// Micro-benchmarks of the export's hot pieces (Google Benchmark): rounding (SuuConv), number
// text (NotCommaStr), the CP932 conversion of an asset name, one straight-line builder call,
// one leaf written by the interchange writer and the settings file's rewrite.
//
// The builder needs a chosen data set: a small accounting database is made in a temporary
// folder at start and removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "aggregate/kavhjn_g_kai.h"
#include "dialog/env_file.h"
#include "host_setup.h"
#include "hostlib/accounting_db.h"
#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/kaikei.h"
#include "hostlib/xml_edit.h"
#include "platform/output_file.h"
#include "platform/text.h"

namespace {

// A temporary folder holding a one-asset accounting database, removed on scope exit.
class BenchFolder {
public:
    BenchFolder() {
        char pattern[] = "/tmp/kav_micro_XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    ~BenchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A straight-line asset of the new method acquired before the period.
hostlib::AssetRow StraightLineAsset() {
    hostlib::AssetRow row;
    row.at("name") = std::string("トラクター（75馬力）第123号");
    row.at("kind_no") = std::int64_t{4};
    row.at("acquire_date") = std::int64_t{20150901};
    row.at("method") = std::int64_t{1};
    row.at("life_years") = std::int64_t{31};
    row.at("rate") = 0.033;
    row.at("cost") = 12000000.0;
    row.at("opening_book_value") = 8997000.0;
    row.at("months_used") = std::int64_t{12};
    row.at("depreciation") = 396000.0;
    row.at("closing_book_value") = 8601000.0;
    row.at("new_method_flag") = std::int64_t{1};
    return row;
}

void BM_SuuConv(benchmark::State& state) {
    const CKaikei kaikei(nullptr, nullptr, nullptr);
    double x = 1234567.891;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kaikei.SuuConv(1, 1, x));
        x += 0.37;
    }
}
BENCHMARK(BM_SuuConv);

void BM_NotCommaStr(benchmark::State& state) {
    const CConv conv;
    char field[13];
    double x = 1234567.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(conv.NotCommaStr(field, x, 0));
        x += 1;
    }
}
BENCHMARK(BM_NotCommaStr);

void BM_Utf8ToCp932Name(benchmark::State& state) {
    const std::string name = "トラクター（75馬力）第123号";
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::Utf8ToCp932(name));
    }
}
BENCHMARK(BM_Utf8ToCp932Name);

void BM_MakeTeigakuMei(benchmark::State& state) {
    const BenchFolder folder;
    const std::string db_path = folder.path() + "/micro.db";
    hostlib::DataSetRow set;
    set.data_id = "M1";
    set.company_name = "株式会社みどり農園";
    set.business_form = 1;
    set.period_from = 20230401;
    set.period_to = 20240331;
    set.kind_names[4] = "機械装置";
    const hostlib::AssetRow asset = StraightLineAsset();
    std::unique_ptr<hostlib::AccountingDb> db;
    if (!hostlib::AccountingDb::Create(db_path, "TOBI", &db) ||
        !db->ImportDataSet(set, {asset}, false)) {
        state.SkipWithError("cannot make the database");
        return;
    }
    db.reset();
    const bench::HostSetup host(db_path, "M1");
    CKavHjn_G_Kai kai(platform::kNoWindow);
    S_GENKA genka{};
    S_GENKAHO genkaho{};
    if (!host.ok() || kai.SetCondition(folder.path() + "/out.xml", 1) != 1 ||
        !hostlib::PackAsset(asset, &genka, &genkaho)) {
        state.SkipWithError("cannot set the run up");
        return;
    }
    CKavHjn_G_Kai::List<S_TEIGAKU_MEI> list;
    for (auto _ : state) {
        kai.MakeTeigakuMei(genka, genkaho, list);
        if (list.GetCount() == 4096) {
            state.PauseTiming();
            list.RemoveAll();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MakeTeigakuMei);

void BM_LineMakeTag(benchmark::State& state) {
    const BenchFolder folder;
    platform::OutputFile file;
    CXMLEdit edit;
    char work[128] = {};
    if (edit.Init(&file, (folder.path() + "/leaf.xml").c_str()) != 0 ||
        edit.TopMakeRoot(work, "REPORT", 0, nullptr, nullptr, nullptr, nullptr) != 1 ||
        edit.TopMakeRoot(work, "DATA", 1, nullptr, nullptr, nullptr, nullptr) != 1) {
        state.SkipWithError("cannot open the document");
        return;
    }
    const std::string text = platform::Utf8ToCp932("トラクター（75馬力）").value_or("");
    // A record field, written as the form sections write one: a built-in name, the field's
    // bytes up to its NUL.
    char field[73] = {};
    std::memcpy(field, text.data(), text.size());
    std::size_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(edit.Field("TEIGAKU_MEISAI_19_0200", field, 2));
        bytes += 4 + 2 * 22 + text.size() + 5;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    edit.Cancel();
    edit.Finish();
}
BENCHMARK(BM_LineMakeTag);

// Rewriting a settings file of n lines, every other one an entry of the key (a file edited by
// hand): one pass, so the time per line stays the same as n grows.
void BM_RewriteSettings(benchmark::State& state) {
    std::string content;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        content += (i % 2 == 0 ? "KX:/old/" : "K" + std::to_string(i) + ":/out/") +
                   std::to_string(i) + ".xml\n";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(dialog::RewriteEnvContent(content, "KX", "/new.xml"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RewriteSettings)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
