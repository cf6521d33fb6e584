// The schedule line records the aggregator builds and the interchange writer reads: one
// record kind per schedule, each a fixed-size byte image of Shift_JIS text fields
// (NUL-terminated, every width counting the NUL) after an optional leading signed-byte
// kind_no. A record is zero-filled before it is built, so an unset field is empty text.
//
// Fields named col_ and four digits are the form's columns the system does not compute; they
// are named after the interchange tag they are written under and always stay empty.
#pragma once

#include <cstdint>
#include <type_traits>

// One line of the straight-line schedule (別表十六(一)).
struct S_TEIGAKU_MEI {
    std::int8_t kind_no;  // sort key of the list, not written out
    char zokusei[2];
    char kind_name[17];
    char name_1[17];
    char col_0300[17];
    char acq_era_name[5];
    char acq_era_year[3];
    char acq_month[3];
    char acq_day[3];
    char use_era_name[5];
    char use_era_year[3];
    char use_month[3];
    char months_used[3];
    char period_months[3];
    char life_years[3];
    char gross_cost[13];
    char compression[13];
    char net_cost[13];
    char closing_book[13];
    char col_1100[13];
    char col_1200[13];
    char col_1300[13];
    char booked[13];
    char col_1500[13];
    char base_book[13];
    char residual[13];
    char floor[13];
    char old_base[13];
    char old_rate[6];
    char old_amount[13];
    char col_2210[6];
    char col_2220[13];
    char col_2310[10];
    char col_2320[13];
    char floor_amount[13];
    char new_base[13];
    char new_rate[6];
    char new_amount[13];
    char col_2810[6];
    char col_2820[13];
    char new_total[13];
    char limit[13];
    char col_3110[11];
    char col_3120[11];
    char col_3130[6];
    char col_3210[13];
    char extra[13];
    char col_3300[13];
    char col_3400[13];
    char depreciated[13];
    char col_3600[13];
    char col_3700[13];
    char col_3800[13];
    char col_3900[13];
    char col_4000[13];
    char col_4100[13];
    char col_4200[13];
    char col_4300[13];
    char col_4400[13];
    char col_4500[13];
    char col_4600[13];
    char col_4700[13];
};
static_assert(sizeof(S_TEIGAKU_MEI) == 657);

// The straight-line page record: one per started group of five lines, always empty.
struct S_TEIGAKU_OTH {
    char bikou_up[101];
    char bikou_dw[101];
};
static_assert(sizeof(S_TEIGAKU_OTH) == 202);

// One line of the declining-balance schedule (別表十六(二)).
struct S_TEIRITU_MEI {
    std::int8_t kind_no;  // sort key of the list, not written out
    char zokusei[2];
    char kind_name[17];
    char name_1[17];
    char col_0300[17];
    char acq_era_name[5];
    char acq_era_year[3];
    char acq_month[3];
    char acq_day[3];
    char mark_2012[2];
    char use_era_name[5];
    char use_era_year[3];
    char use_month[3];
    char months_used[3];
    char period_months[3];
    char life_years[4];
    char gross_cost[13];
    char compression[13];
    char net_cost[13];
    char closing_book[13];
    char col_1100[13];
    char col_1200[13];
    char col_1300[13];
    char booked[13];
    char col_1500[13];
    char base_book[13];
    char col_1700[13];
    char calc_base[13];
    char floor[13];
    char old_rate[6];
    char old_amount[13];
    char col_2210[6];
    char col_2220[13];
    char col_2310[10];
    char col_2320[13];
    char floor_amount[13];
    char col_2510[6];
    char new_rate[6];
    char col_2610[13];
    char new_amount[13];
    char guarantee_rate[8];
    char guarantee_amount[13];
    char revised_cost[13];
    char revised_rate[6];
    char revised_amount[13];
    char col_3210[6];
    char col_3220[13];
    char limit[13];
    char col_3400[13];
    char col_3510[11];
    char col_3520[11];
    char col_3530[6];
    char col_3610[13];
    char extra[13];
    char col_3700[13];
    char col_3800[13];
    char depreciated[13];
    char col_4000[13];
    char col_4100[13];
    char col_4200[13];
    char col_4300[13];
    char col_4400[13];
    char col_4500[13];
    char col_4600[13];
    char col_4700[13];
    char col_4800[13];
    char col_4900[13];
    char col_5000[13];
    char col_5100[13];
};
static_assert(sizeof(S_TEIRITU_MEI) == 719);

// The declining-balance page record, as S_TEIGAKU_OTH.
struct S_TEIRITU_OTH {
    char bikou_up[101];
    char bikou_dw[101];
};
static_assert(sizeof(S_TEIRITU_OTH) == 202);

// One line of the deferred-asset schedule (別表十六(六)).
struct S_KINTOU_MEI {
    char zokusei[2];
    char name_1[17];
    char name_2[17];
    char name_3[17];
    char era_name[5];
    char era_year[3];
    char era_month[3];
    char spent[13];
    char total_months[4];
    char period_months[4];
    char limit[13];
    char booked[13];
    char shortfall[13];
    char excess[13];
    char col_1000[13];
    char col_1100[13];
    char col_1200[13];
};
static_assert(sizeof(S_KINTOU_MEI) == 176);

// One line of the small-amount asset schedule (別表十六(七)).
struct S_SHOUGAKU_MEI {
    char kind_name[17];
    char col_0120[17];
    char col_0130[17];
    char name_1[17];
    char name_2[17];
    char col_0230[17];
    char col_0310[17];
    char col_0320[17];
    char col_0330[17];
    char era_name[5];
    char era_year[3];
    char era_month[3];
    char acq_cost[13];
    char col_0600[13];
    char net_cost[13];
};
static_assert(sizeof(S_SHOUGAKU_MEI) == 203);

// One earlier fiscal period of the lump-sum asset schedule (別表十六(八)).
struct S_IKKATU_MEI {
    char from_era_year[3];
    char from_month[3];
    char from_day[3];
    char to_era_year[3];
    char to_month[3];
    char to_day[3];
    char cost_total[13];
    char months[3];
    char limit_total[13];
    char booked_total[13];
    char col_0600[13];
    char col_0700[13];
    char col_0800[13];
    char col_0900[13];
    char col_1000[13];
};
static_assert(sizeof(S_IKKATU_MEI) == 125);

// The current period's lump-sum totals (the aggregator's ikkatu_touki); the running sums
// live only in these text fields.
struct S_IKKATU_TOUKI {
    char cost_total[13];
    char months[3];
    char limit_total[13];
    char booked_total[13];
    char col_0600[13];
    char col_0700[13];
    char col_0800[13];
    char col_0900[13];
    char col_1000[13];
};
static_assert(sizeof(S_IKKATU_TOUKI) == 107);

static_assert(std::is_trivially_copyable_v<S_TEIGAKU_MEI> &&
              std::is_trivially_copyable_v<S_TEIRITU_MEI>);
