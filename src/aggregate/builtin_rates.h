// The built-in rates of the 200% declining-balance method (assets acquired from 2012-04-01),
// which a declining-balance line takes when its rate_table_flag is 1, and the rates of the
// older rules (assets acquired before 2007-04-01), which a fiscal period of fewer than 12
// months takes for the life it stretches an old declining-balance asset's life to.
//
// The tables are generated at build time from data/ratetables/db200.tsv and old_rates.tsv:
// lives without a published row hold zeros, life 101 repeats life 100; hostlib::RateRowFor
// keeps any life inside them.
#pragma once

#include "hostlib/rate_table.h"

namespace hostlib {

// The 200% declining-balance table (guarantee rates 保証率, revised rates 改定償却率).
extern const RateRow kDb200Table[kRateTableSize];
// The older rules' table (旧定額法 and 旧定率法 rates, 耐用年数省令 別表第七).
extern const OldRateRow kOldRateTable[kRateTableSize];

}  // namespace hostlib
