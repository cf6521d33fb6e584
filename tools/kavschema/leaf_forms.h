// The lexical form of each leaf of the interchange file: what the aggregator writes into the
// record field a leaf is written from.
#pragma once

#include <string_view>
#include <vector>

namespace kavschema {

enum class Lexical {
    kText,           // any text (names, kinds, remarks)
    kAmount,         // yen: digits, an optional minus sign
    kRate,           // a depreciation rate with 3 decimals: 0.033
    kGuaranteeRate,  // a guarantee rate with 5 decimals: 0.02551
    kEraName,        // 明治, 大正, 昭和, 平成, 令和
    kEraYear,        // two digits: 05
    kMonth,          // 01 to 12
    kDay,            // 01 to 31
    kMonthCount,     // months: digits
    kYears,          // a useful life in years: digits
    kFlag,           // 0 or 1
};

// The schema's name of the simple type of a lexical form.
std::string_view TypeName(Lexical form);

// The lexical form of leaf tag (tags are unique across the forms); every leaf may also be empty (an
// unset field gives an empty leaf). Leaves of the forms that are named nowhere are amounts.
Lexical LeafForm(std::string_view tag);

// Tags of the table above that no form of the writer has: empty unless the writer's tables
// and this one have drifted apart.
std::vector<std::string_view> UnknownLeafRules();

}  // namespace kavschema
