// The built-in rates of the 200% declining-balance method (assets acquired from 2012-04-01),
// which a declining-balance line takes when its rate_table_flag is 1.
//
// The table is generated at build time from data/ratetables/db200.tsv: lives 0 to 2 hold
// zeros, life 101 repeats life 100; hostlib::RateRowFor keeps any life inside it.
#pragma once

#include "hostlib/rate_table.h"

namespace hostlib {

// The 200% declining-balance table (guarantee rates 保証率, revised rates 改定償却率).
extern const RateRow kDb200Table[kRateTableSize];

}  // namespace hostlib
