// The records of a data-set file that cannot be true although every field holds a value it
// can: a period, earlier periods or an asset that the component would refuse, judged by its
// own ledger rules (aggregate/ledger_rules.h), so that import and run judge a ledger alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aggregate/ledger_rules.h"
#include "hostlib/accounting_db.h"
#include "kavjet/dataset_json_faults.h"

namespace kavjet {

// An asset as the ledger rules judge it, with its place for a message.
struct JudgedAsset {
    std::size_t index;
    std::string name;  // as read; shortened only when a message shows it
    aggregate::RecordFacts facts;
};

// The asset's name in a row (which has passed the field checks), or null.
const std::string* NameOf(const hostlib::AssetRow& row);

// The asset as the rules see it: the values its records will hold (the row has passed the
// field checks, so each fits its field). Its name is kept only when with_name says so.
JudgedAsset JudgedAssetOf(std::size_t index, const hostlib::AssetRow& row, bool with_name);

// The period of the values the file gave for "period_from" and "period_to" (null when not
// given so far), when it can be true; nullopt otherwise.
std::optional<aggregate::PeriodSpan> PeriodOf(const json* from, const json* to);

// Adds the fault of the asset, if it has one, judged against the period (one CheckPeriod has
// passed).
void JudgeAsset(const JudgedAsset& asset, std::int32_t period_from, std::int32_t period_to,
                Faults* faults, const std::string* name = nullptr);

// What the component would refuse although every field holds a value it can: a period or
// earlier periods that cannot be true, and the records judged at the end (those read before
// the period was known), so that import and run judge a ledger alike.
void CheckRecordsCanBeTrue(const hostlib::DataSetRow& set, const std::vector<JudgedAsset>& pending,
                           Faults* faults);

}  // namespace kavjet
