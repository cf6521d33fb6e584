// Published rate tables, one row per useful life from 0 to 101, built into the program from
// data/ratetables/*.tsv at build time (cmake/RateTable.cmake).
//
// A life without a published row holds zeros; life 101 repeats life 100, so that a lookup
// never leaves the table. Each table is a plain constant array defined in its generated source.
#pragma once

namespace hostlib {

// One row of a table. A rate the table does not give for that life is 0.
struct RateRow {
    int life;
    float rate;            // depreciation rate
    float revised_rate;    // rate applied to the revised cost once the guarantee is not met
    float guarantee_rate;  // the guarantee amount is the cost times this rate
};

// One row of the table of the older rules (assets acquired before 2007-04-01, 耐用年数省令
// 別表第七).
struct OldRateRow {
    int life;
    float straight_line_rate;      // 旧定額法
    float declining_balance_rate;  // 旧定率法
};

// Rows of every table: lives 0 to 101.
inline constexpr int kRateTableSize = 102;

// The 250% declining-balance table (assets acquired from 2007-04-01 to 2012-03-31).
extern const RateRow kDb250Table[kRateTableSize];

// The row of a table for a useful life: row 0 (zeros) for a negative life, the life-100 row
// for a life above 101, else the life's own row.
template <typename Row>
const Row& RateRowFor(const Row (&table)[kRateTableSize], int life) {
    if (life < 0) {
        return table[0];
    }
    if (life > kRateTableSize - 1) {
        return table[100];
    }
    return table[life];
}

}  // namespace hostlib
