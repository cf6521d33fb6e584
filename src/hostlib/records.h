// The records exchanged with the accounting database library: byte-packed (no padding),
// little-endian, text in Shift_JIS (CP932), NUL-terminated within fixed-width fields.
//
// This header is the one place that defines their offsets. Fields the program reads or
// writes carry their names; the bytes between them belong to the library (`lib_*`) and are
// zero unless the library uses them itself (an asset's row id in the first bytes of its
// ledger record, to find its supplementary record).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the records are little-endian byte images of these structures");

#pragma pack(push, 1)

// One fixed-asset ledger record (1041 bytes).
struct S_GENKA {
    unsigned char lib_row_id[7];  // 0: the library's row id of the asset (little-endian)
    std::int32_t acquire_date;    // 7: yyyymmdd (a deferred asset: date of the expenditure)
    std::int8_t kind_no;          // 11: 0 to 11; 10 never takes part; 8 a deferred asset
    std::int8_t status;           // 12: 2 excludes from several schedules; 3, 4 left
    char name[73];                // 13: asset name, up to 72 bytes
    double cost;                  // 86: acquisition cost (after any compression)
    double opening_book_value;    // 94: book value at the start of the period
    std::int8_t method;           // 102: 0 declining, 1 straight, 2 equal/lump-sum, 3 small
    std::int16_t life_years;      // 103: useful life or amortisation period, years
    float rate;                   // 105: depreciation rate
    std::int8_t residual_pct;     // 109: residual value, percent of cost
    std::int8_t limit_pct;        // 110: depreciation floor, percent of cost
    std::int32_t limit_amount;    // 111: depreciation floor in yen; replaces limit_pct
    unsigned char lib_115[7];     // 115
    std::int8_t months_used;      // 122: months of use in the current period
    unsigned char lib_123[16];    // 123
    double depreciation;          // 139: ordinary depreciation booked for the period
    double extra_depreciation;    // 147: further depreciation booked for the period
    unsigned char lib_155[32];    // 155
    double closing_book_value;    // 187: book value at the end of the period
    std::int32_t disposal_date;   // 195: yyyymmdd the asset left the books (status 3, 4)
    unsigned char lib_199[771];   // 199
    std::int8_t lump_sum;         // 970: 1 = lump-sum depreciable asset
    unsigned char lib_971[70];    // 971
};

// The supplementary record of one asset (253 bytes).
struct S_GENKAHO {
    unsigned char lib_0[7];         // 0
    std::int8_t new_method_flag;    // 7: 1 = rules for assets acquired from 2007-04-01
    std::int8_t old_method_state;   // 8: older rules: 0 = a period limit is worked out
    double revised_cost;            // 9: revised acquisition cost (declining balance)
    double alt_cost;                // 17: used for cost in the acquisition period if flagged
    double compression_amount;      // 25: amount deducted from the cost by compression
    unsigned char lib_33[26];       // 33
    std::int16_t alt_cost_flag;     // 59: switch for alt_cost
    std::int16_t rate_table_flag;   // 61: 1 = guarantee and revised rates from built-in tables
    unsigned char lib_63[2];        // 63
    std::int16_t compression_flag;  // 65: not 0 = compression_amount applies
    unsigned char lib_67[186];      // 67
};

// Number of fiscal periods before the current one that a data set may give.
inline constexpr int kEarlierPeriods = 5;

// Number of kind names of a data set, and the width of one.
inline constexpr int kKindCount = 12;
inline constexpr int kKindNameWidth = 19;

// The data set's control record (1585 bytes).
struct S_KANRI {
    unsigned char lib_0[9];           // 0
    char company_name[169];           // 9: up to 168 bytes
    std::int16_t period_start_year;   // 178
    std::int16_t period_start_month;  // 180
    std::int16_t period_start_day;    // 182
    std::int16_t period_end_year;     // 184
    std::int16_t period_end_month;    // 186
    std::int16_t period_end_day;      // 188
    // 190: the fiscal periods before the current one when the data set gives them, oldest
    // first from entry 0, a first day of 0 after the last; all 0 when it gives none. Bytes of
    // the library's own, filled by this library.
    std::int32_t earlier_from[kEarlierPeriods];   // 190: yyyymmdd
    std::int32_t earlier_to[kEarlierPeriods];     // 210: yyyymmdd
    unsigned char lib_230[263];                   // 230
    std::int16_t business_form;                   // 493: 2 = individual proprietor
    unsigned char lib_495[306];                   // 495
    char kind_names[kKindCount][kKindNameWidth];  // 801: entry i names kind_no i
    unsigned char lib_1029[556];                  // 1029
};

// The second control record (2902 bytes).
struct S_KANRI2 {
    unsigned char lib_0[785];  // 0
    char data_id[41];          // 785: the data set's key, up to 40 bytes
    unsigned char lib_826[2076];
};

// The third control record (796 bytes).
struct S_KANRI3 {
    unsigned char lib_0[94];     // 0
    std::int16_t rounding_code;  // 94: the data set's rounding setting 0, 1 or 2
    unsigned char lib_96[700];
};

// The data set's environment record (2977 bytes). The program passes it whole; the library
// keeps in it the data set it describes, so that a selection dialog can be preset from it.
struct S_ENV {
    char data_id[41];      // 0: the data set's key
    char member_code[21];  // 41: its member code (cooperative edition), up to 20 bytes
    unsigned char lib_62[2915];
};

// The search-condition block of FindGenka (4302 bytes).
struct FIND_PARAM {
    std::int16_t search_kind;  // 0: 1 = the data set's whole fixed-asset ledger
    std::int16_t field_from;   // 2: the library's field numbers of the range below
    std::int16_t field_to;     // 4
    double range_from;         // 6
    double range_to;           // 14
    unsigned char lib_22[4280];
};

#pragma pack(pop)

static_assert(sizeof(S_GENKA) == 1041);
static_assert(sizeof(S_GENKAHO) == 253);
static_assert(sizeof(S_KANRI) == 1585);
static_assert(sizeof(S_KANRI2) == 2902);
static_assert(sizeof(S_KANRI3) == 796);
static_assert(sizeof(S_ENV) == 2977);
static_assert(sizeof(FIND_PARAM) == 4302);

static_assert(offsetof(S_GENKA, acquire_date) == 7);
static_assert(offsetof(S_GENKA, cost) == 86);
static_assert(offsetof(S_GENKA, months_used) == 122);
static_assert(offsetof(S_GENKA, depreciation) == 139);
static_assert(offsetof(S_GENKA, closing_book_value) == 187);
static_assert(offsetof(S_GENKA, lump_sum) == 970);
static_assert(offsetof(S_GENKAHO, alt_cost_flag) == 59);
static_assert(offsetof(S_GENKAHO, compression_flag) == 65);
static_assert(offsetof(S_KANRI, period_start_year) == 178);
static_assert(offsetof(S_KANRI, earlier_from) == 190);
static_assert(offsetof(S_KANRI, business_form) == 493);
static_assert(offsetof(S_KANRI, kind_names) == 801);
static_assert(offsetof(S_KANRI2, data_id) == 785);
static_assert(offsetof(S_KANRI3, rounding_code) == 94);
static_assert(offsetof(FIND_PARAM, range_to) == 14);

// The batch size of FindGenka and the size of its buffer.
inline constexpr int kGenkaBatch = 30;
inline constexpr std::size_t kGenkaBatchBytes = kGenkaBatch * sizeof(S_GENKA);
static_assert(kGenkaBatchBytes == 31230);
