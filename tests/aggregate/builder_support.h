// Shared helpers of the aggregation tests: ledger asset rows and their packed records, an
// accounting database of one data set with the host objects and a fake user interface over it,
// and a database object that fails chosen calls.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "hostlib/accounting_db.h"
#include "hostlib/jet_access.h"
#include "platform/text.h"
#include "support/cp932.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"

namespace aggregate_test {

using FieldValues = std::initializer_list<std::pair<std::string_view, hostlib::FieldValue>>;

// A ledger asset: the UTF-8 name and the given fields (by their data-set file keys), the
// other fields 0 or empty.
hostlib::AssetRow Asset(const std::string& name, FieldValues values = {});

// The row with the given fields (by their data-set file keys) set to new values.
hostlib::AssetRow With(hostlib::AssetRow row, FieldValues values);

// A straight-line asset (new rules, R 0.100, life 10, cost 1,000,000) acquired on 20200401,
// before the sample period 20230401-20240331, with an opening book value of 500,000 and no
// months of use recorded; more sets other values.
hostlib::AssetRow HeldStraightLine(const std::string& name, FieldValues more = {});

// The records the database library hands out for such an asset.
struct AssetRecords {
    S_GENKA genka{};
    S_GENKAHO genkaho{};
};
// Fails the current test when the row does not pack.
AssetRecords Pack(const hostlib::AssetRow& row);
AssetRecords Pack(const std::string& name, FieldValues values = {});

using testing_support::Sjis;
// The UTF-8 text of a CP932 field.
template <std::size_t N>
std::string Utf8(const char (&field)[N]) {
    return platform::Cp932ToUtf8Lossy(platform::FieldText(field));
}

// A database object that counts the reads and fails the chosen one (1-based; 0 = never).
class FaultyJet : public CJetAccess {
public:
    short ReadKanri(S_KANRI* kanri) override;
    short ReadKanri3(S_KANRI3* kanri3) override;
    short ReadGenkaHoCode(S_GENKA* genka, S_GENKAHO* genkaho) override;
    short FindGenka(FIND_PARAM* param, S_GENKA* buffer, long start, short max, short* got,
                    short flag) override;
    short TallyGenka(std::span<const std::string> conditions, std::int32_t period_from,
                     std::int32_t period_to, std::int64_t* counts) override;

    bool fail_kanri = false;
    bool fail_tally = false;
    int tally_calls = 0;
    bool fail_kanri3 = false;
    int fail_genkaho_call = 0;
    int fail_find_call = 0;

    int genkaho_calls = 0;
    std::vector<long> find_starts;  // start of every FindGenka call
    std::vector<short> find_got;    // records it returned
};

// One run's surroundings: a temporary folder, the fake user interface, an accounting
// database of one data set (id "K1") with the given assets, and the host objects over it.
class RunFixture {
public:
    RunFixture(hostlib::DataSetRow set, std::vector<hostlib::AssetRow> assets,
               std::unique_ptr<CJetAccess> jet = nullptr);
    explicit RunFixture(std::vector<hostlib::AssetRow> assets = {});

    bool ok() const { return ok_; }
    testing_support::FakeUi& ui() const { return fake_ui_.ui(); }
    std::string OutPath() const { return dir_.File("out.xml"); }
    std::string DatabasePath() const { return dir_.File("accounting.db"); }

    // An aggregator whose SetCondition has succeeded (the test fails otherwise).
    std::unique_ptr<CKavHjn_G_Kai> Ready(platform::Hwnd parent = 1) const;

private:
    testing_support::TempDir dir_;
    testing_support::ScopedFakeUi fake_ui_;
    std::unique_ptr<testing_support::ScopedHostObjects> host_;
    bool ok_ = false;
};

}  // namespace aggregate_test
