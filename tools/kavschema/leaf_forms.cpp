/*
 * Decides which schema type each leaf of the interchange file gets, from one constant table of
 * exceptions to the amount type. SchemaText passes a leaf's tag through LeafForm and the result
 * through TypeName, and writes that name as the leaf's type. UnknownLeafRules goes the other way,
 * from the table to the writer's forms, and kavschema_gen runs it before it makes the schema, so a
 * stale rule ends the run with nothing written. The functions keep no state between calls.
 */
#include "kavschema/leaf_forms.h"

#include <algorithm>

#include "xmlout/form_tags.h"

namespace kavschema {
namespace {

// A tag is matched whole, case included, never by prefix, so a column that two forms share needs a
// rule for each: 2000 is listed under both TEIGAKU_MEISAI_19 and TEIRITU_MEISAI_19.
struct Rule {
    const char* tag;
    Lexical form;
};

using L = Lexical;

// The leaves that are not amounts, per form. The texts of the special-depreciation clause
// (適用条項) and the unused structure and detail columns are texts.
constexpr Rule kRules[] = {
    // 別表十六(一)
    {"TEIGAKU_MEISAI_19_ZOKUSEI", L::kFlag},
    {"TEIGAKU_MEISAI_19_0100", L::kText},
    {"TEIGAKU_MEISAI_19_0200", L::kText},
    {"TEIGAKU_MEISAI_19_0300", L::kText},
    {"TEIGAKU_MEISAI_19_0410", L::kEraName},
    {"TEIGAKU_MEISAI_19_0420", L::kEraYear},
    {"TEIGAKU_MEISAI_19_0430", L::kMonth},
    {"TEIGAKU_MEISAI_19_0440", L::kDay},
    {"TEIGAKU_MEISAI_19_0510", L::kEraName},
    {"TEIGAKU_MEISAI_19_0520", L::kEraYear},
    {"TEIGAKU_MEISAI_19_0530", L::kMonth},
    {"TEIGAKU_MEISAI_19_0540", L::kMonthCount},
    {"TEIGAKU_MEISAI_19_0550", L::kMonthCount},
    {"TEIGAKU_MEISAI_19_0600", L::kYears},
    {"TEIGAKU_MEISAI_19_2000", L::kRate},
    {"TEIGAKU_MEISAI_19_2600", L::kRate},
    {"TEIGAKU_MEISAI_19_3110", L::kText},
    {"TEIGAKU_MEISAI_19_3120", L::kText},
    {"TEIGAKU_MEISAI_19_3130", L::kText},
    {"TEIGAKU_19_BIKOU_UP", L::kText},
    {"TEIGAKU_19_BIKOU_DW", L::kText},
    // 別表十六(二)
    {"TEIRITU_MEISAI_19_ZOKUSEI", L::kFlag},
    {"TEIRITU_MEISAI_19_0100", L::kText},
    {"TEIRITU_MEISAI_19_0200", L::kText},
    {"TEIRITU_MEISAI_19_0300", L::kText},
    {"TEIRITU_MEISAI_19_0410", L::kEraName},
    {"TEIRITU_MEISAI_19_0420", L::kEraYear},
    {"TEIRITU_MEISAI_19_0430", L::kMonth},
    {"TEIRITU_MEISAI_19_0440", L::kDay},
    {"TEIRITU_MEISAI_19_0510", L::kEraName},
    {"TEIRITU_MEISAI_19_0520", L::kEraYear},
    {"TEIRITU_MEISAI_19_0530", L::kMonth},
    {"TEIRITU_MEISAI_19_0540", L::kMonthCount},
    {"TEIRITU_MEISAI_19_0550", L::kMonthCount},
    {"TEIRITU_MEISAI_19_0600", L::kYears},
    {"TEIRITU_MEISAI_19_2000", L::kRate},
    {"TEIRITU_MEISAI_19_2500", L::kRate},
    {"TEIRITU_MEISAI_19_2510", L::kRate},
    {"TEIRITU_MEISAI_19_2700", L::kGuaranteeRate},
    {"TEIRITU_MEISAI_19_3000", L::kRate},
    {"TEIRITU_MEISAI_19_3510", L::kText},
    {"TEIRITU_MEISAI_19_3520", L::kText},
    {"TEIRITU_MEISAI_19_3530", L::kText},
    {"TEIRITU_MEISAI_19_0450", L::kFlag},
    {"TEIRITU_19_BIKOU_UP", L::kText},
    {"TEIRITU_19_BIKOU_DW", L::kText},
    // 別表十六(六)
    {"KINTOUSHOUKYAKU_MEISAI_ZOKUSEI", L::kFlag},
    {"KINTOUSHOUKYAKU_MEISAI_0110", L::kText},
    {"KINTOUSHOUKYAKU_MEISAI_0120", L::kText},
    {"KINTOUSHOUKYAKU_MEISAI_0130", L::kText},
    {"KINTOUSHOUKYAKU_MEISAI_0210", L::kEraName},
    {"KINTOUSHOUKYAKU_MEISAI_0220", L::kEraYear},
    {"KINTOUSHOUKYAKU_MEISAI_0230", L::kMonth},
    {"KINTOUSHOUKYAKU_MEISAI_0400", L::kMonthCount},
    {"KINTOUSHOUKYAKU_MEISAI_0500", L::kMonthCount},
    // 別表十六(七)
    {"SHOUGAKU_MEISAI_0110", L::kText},
    {"SHOUGAKU_MEISAI_0120", L::kText},
    {"SHOUGAKU_MEISAI_0130", L::kText},
    {"SHOUGAKU_MEISAI_0210", L::kText},
    {"SHOUGAKU_MEISAI_0220", L::kText},
    {"SHOUGAKU_MEISAI_0230", L::kText},
    {"SHOUGAKU_MEISAI_0310", L::kText},
    {"SHOUGAKU_MEISAI_0320", L::kText},
    {"SHOUGAKU_MEISAI_0330", L::kText},
    {"SHOUGAKU_MEISAI_0410", L::kEraName},
    {"SHOUGAKU_MEISAI_0420", L::kEraYear},
    {"SHOUGAKU_MEISAI_0430", L::kMonth},
    // 別表十六(八)
    {"IKKATU_MEISAI_0110", L::kEraYear},
    {"IKKATU_MEISAI_0120", L::kMonth},
    {"IKKATU_MEISAI_0130", L::kDay},
    {"IKKATU_MEISAI_0140", L::kEraYear},
    {"IKKATU_MEISAI_0150", L::kMonth},
    {"IKKATU_MEISAI_0160", L::kDay},
    {"IKKATU_MEISAI_0300", L::kMonthCount},
    {"IKKATU_TOUKI_0300", L::kMonthCount},
};

// Searches the line, page and totals leaves of each form, since a rule may name a leaf of any of
// the three.
bool WriterHas(std::string_view tag) {
    for (const xmlout::FormTags& form : xmlout::DocumentForms()) {
        for (const auto* list : {&form.leaves, &form.page_leaves, &form.totals_leaves}) {
            // As tag is a string_view, the characters are compared; two plain char pointers would
            // compare as addresses.
            if (std::find(list->begin(), list->end(), tag) != list->end()) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// SchemaText uses these names both to declare the simple types and to refer to them, so a name
// changed here changes in both places. A new one must differ from number, date and integer, which
// SchemaText declares itself.
std::string_view TypeName(Lexical form) {
    switch (form) {
        case L::kText:
            return "text";
        case L::kAmount:
            return "amount";
        case L::kRate:
            return "rate";
        case L::kGuaranteeRate:
            return "guaranteeRate";
        case L::kEraName:
            return "eraName";
        case L::kEraYear:
            return "eraYear";
        case L::kMonth:
            return "month";
        case L::kDay:
            return "day";
        case L::kMonthCount:
            return "monthCount";
        case L::kYears:
            return "years";
        case L::kFlag:
            return "flag";
    }
    // Reached only by a value outside the enumeration; text is the type without a restriction.
    return "text";
}

// The first rule with the tag wins, so a second rule for it would have no effect.
// TEIRITU_MEISAI_19_2700 gives kGuaranteeRate, whose pattern takes 0.02551 but not 0.033.
Lexical LeafForm(std::string_view tag) {
    for (const Rule& rule : kRules) {
        if (tag == rule.tag) {
            return rule.form;
        }
    }
    // A new leaf of the writer that holds text needs a rule: without one it lands here, and the
    // schema refuses any content but an optional minus sign and 1 to 12 digits.
    return L::kAmount;
}

// Finds drift in one direction only: a rule without a leaf is listed, in table order, but a leaf
// without a rule is not. The views point at the table's string literals, so they stay valid after
// the call.
std::vector<std::string_view> UnknownLeafRules() {
    std::vector<std::string_view> unknown;
    for (const Rule& rule : kRules) {
        if (!WriterHas(rule.tag)) {
            unknown.emplace_back(rule.tag);
        }
    }
    return unknown;
}

}  // namespace kavschema
