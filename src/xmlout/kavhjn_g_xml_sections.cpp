// The form sections of the DATA element: straight-line (VDK160119) and declining-balance
// (VDK160219) forms with their page elements, deferred-asset (VDK160619), small-amount
// (VDK160719) and lump-sum (VDK160819) forms. Each form is a table of leaf tags and the
// record fields they are written from, in the order the tax product reads them; the forms
// are one table (kForms) in the order of schedules::kSchedules, which the writer, the schema
// and the report go through.
#include <cstdio>
#include <span>
#include <vector>

#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/kaikei.h"
#include "platform/text.h"
#include "schedules/schedule_lists.h"
#include "schedules/schedules.h"
#include "xmlout/element_writer.h"
#include "xmlout/form_tags.h"
#include "xmlout/kavhjn_g_xml.h"

namespace {

// Declared without a body, so FieldOf used with something other than a data member pointer fails
// to compile.
template <typename T>
struct MemberClass;
// Takes the record type out of a member pointer's type: &T1::zokusei gives S_TEIGAKU_MEI. FieldOf
// therefore needs only the member as its argument and cannot be paired with another record type.
template <typename C, typename F>
struct MemberClass<F C::*> {
    using type = C;
};

// One record field, all its bytes (its text ends at its first NUL).
template <auto Member>
std::span<const char> FieldOf(const typename MemberClass<decltype(Member)>::type& record) {
    // The span looks into the record itself and has the declared length of the array, not that of
    // its text. It is valid only as long as the record is.
    return record.*Member;
}

// One leaf of a line element: its tag (checked when the program is built) and the field it is
// written from.
template <typename Record>
struct LeafOf {
    XmlName tag;
    // A function pointer and not a member pointer: the array size is part of a member pointer's
    // type, so fields of different lengths could not stand in one table. FieldOf gives each field
    // a function of the same signature.
    std::span<const char> (*field)(const Record&);
};

using schedules::List;
using schedules::Schedule;
using schedules::ScheduleLists;

// A page list for the forms without pages.
struct NoPage {
    // WriteLines names both members in its body, so they must exist for the unpaged forms to
    // compile. The code that reads them is not reached there, because those forms have an empty
    // page name.
    char bikou_up[1];
    char bikou_dw[1];
};

// One form: its element, the line element and the list its lines come from, and
// (straight-line and declining-balance forms only) the page element with its two leaves and
// the list of its page records.
template <typename Line, typename Page = NoPage>
struct FormLayout {
    XmlName form;
    XmlName line;
    std::span<const LeafOf<Line>> leaves;
    // A member pointer, so that the form can be a build-time constant; the actual list is picked
    // when WriteForm applies it to the lists of the run.
    List<Line> ScheduleLists::*lines;
    // Null for a form without page records. WriteForm tests it before use, as applying a null
    // member pointer is undefined.
    List<Page> ScheduleLists::*pages = nullptr;
    // This name, not the list pointer above, decides whether page elements are written and
    // reported. Set both together: a name without a list gives page elements with empty leaves,
    // and a list without a name is never printed.
    XmlName page = {};
    XmlName page_up = {};
    XmlName page_down = {};
};

using T1 = S_TEIGAKU_MEI;
// WriteLeaves goes through the rows from top to bottom, so moving a row moves its element in the
// document. Do not copy rows between this table and the declining-balance one by number: 1800 is
// the floor here but calc_base there, and 2500 is new_base here but new_rate there.
constexpr LeafOf<T1> kTeigakuLeaves[] = {
    {"TEIGAKU_MEISAI_19_ZOKUSEI", FieldOf<&T1::zokusei>},
    {"TEIGAKU_MEISAI_19_0100", FieldOf<&T1::kind_name>},
    {"TEIGAKU_MEISAI_19_0200", FieldOf<&T1::name_1>},
    {"TEIGAKU_MEISAI_19_0300", FieldOf<&T1::col_0300>},
    {"TEIGAKU_MEISAI_19_0410", FieldOf<&T1::acq_era_name>},
    {"TEIGAKU_MEISAI_19_0420", FieldOf<&T1::acq_era_year>},
    {"TEIGAKU_MEISAI_19_0430", FieldOf<&T1::acq_month>},
    {"TEIGAKU_MEISAI_19_0440", FieldOf<&T1::acq_day>},
    {"TEIGAKU_MEISAI_19_0510", FieldOf<&T1::use_era_name>},
    {"TEIGAKU_MEISAI_19_0520", FieldOf<&T1::use_era_year>},
    {"TEIGAKU_MEISAI_19_0530", FieldOf<&T1::use_month>},
    {"TEIGAKU_MEISAI_19_0540", FieldOf<&T1::months_used>},
    {"TEIGAKU_MEISAI_19_0550", FieldOf<&T1::period_months>},
    {"TEIGAKU_MEISAI_19_0600", FieldOf<&T1::life_years>},
    {"TEIGAKU_MEISAI_19_0700", FieldOf<&T1::gross_cost>},
    {"TEIGAKU_MEISAI_19_0800", FieldOf<&T1::compression>},
    {"TEIGAKU_MEISAI_19_0900", FieldOf<&T1::net_cost>},
    {"TEIGAKU_MEISAI_19_1000", FieldOf<&T1::closing_book>},
    {"TEIGAKU_MEISAI_19_1100", FieldOf<&T1::col_1100>},
    {"TEIGAKU_MEISAI_19_1200", FieldOf<&T1::col_1200>},
    {"TEIGAKU_MEISAI_19_1300", FieldOf<&T1::col_1300>},
    {"TEIGAKU_MEISAI_19_1400", FieldOf<&T1::booked>},
    {"TEIGAKU_MEISAI_19_1500", FieldOf<&T1::col_1500>},
    {"TEIGAKU_MEISAI_19_1600", FieldOf<&T1::base_book>},
    {"TEIGAKU_MEISAI_19_1700", FieldOf<&T1::residual>},
    {"TEIGAKU_MEISAI_19_1800", FieldOf<&T1::floor>},
    {"TEIGAKU_MEISAI_19_1900", FieldOf<&T1::old_base>},
    {"TEIGAKU_MEISAI_19_2000", FieldOf<&T1::old_rate>},
    {"TEIGAKU_MEISAI_19_2100", FieldOf<&T1::old_amount>},
    {"TEIGAKU_MEISAI_19_2210", FieldOf<&T1::col_2210>},
    {"TEIGAKU_MEISAI_19_2220", FieldOf<&T1::col_2220>},
    {"TEIGAKU_MEISAI_19_2310", FieldOf<&T1::col_2310>},
    {"TEIGAKU_MEISAI_19_2320", FieldOf<&T1::col_2320>},
    {"TEIGAKU_MEISAI_19_2400", FieldOf<&T1::floor_amount>},
    {"TEIGAKU_MEISAI_19_2500", FieldOf<&T1::new_base>},
    {"TEIGAKU_MEISAI_19_2600", FieldOf<&T1::new_rate>},
    {"TEIGAKU_MEISAI_19_2700", FieldOf<&T1::new_amount>},
    {"TEIGAKU_MEISAI_19_2810", FieldOf<&T1::col_2810>},
    {"TEIGAKU_MEISAI_19_2820", FieldOf<&T1::col_2820>},
    {"TEIGAKU_MEISAI_19_2900", FieldOf<&T1::new_total>},
    {"TEIGAKU_MEISAI_19_3000", FieldOf<&T1::limit>},
    {"TEIGAKU_MEISAI_19_3110", FieldOf<&T1::col_3110>},
    {"TEIGAKU_MEISAI_19_3120", FieldOf<&T1::col_3120>},
    {"TEIGAKU_MEISAI_19_3130", FieldOf<&T1::col_3130>},
    {"TEIGAKU_MEISAI_19_3210", FieldOf<&T1::col_3210>},
    {"TEIGAKU_MEISAI_19_3220", FieldOf<&T1::extra>},
    {"TEIGAKU_MEISAI_19_3300", FieldOf<&T1::col_3300>},
    {"TEIGAKU_MEISAI_19_3400", FieldOf<&T1::col_3400>},
    {"TEIGAKU_MEISAI_19_3500", FieldOf<&T1::depreciated>},
    {"TEIGAKU_MEISAI_19_3600", FieldOf<&T1::col_3600>},
    {"TEIGAKU_MEISAI_19_3700", FieldOf<&T1::col_3700>},
    {"TEIGAKU_MEISAI_19_3800", FieldOf<&T1::col_3800>},
    {"TEIGAKU_MEISAI_19_3900", FieldOf<&T1::col_3900>},
    {"TEIGAKU_MEISAI_19_4000", FieldOf<&T1::col_4000>},
    {"TEIGAKU_MEISAI_19_4100", FieldOf<&T1::col_4100>},
    {"TEIGAKU_MEISAI_19_4200", FieldOf<&T1::col_4200>},
    {"TEIGAKU_MEISAI_19_4300", FieldOf<&T1::col_4300>},
    {"TEIGAKU_MEISAI_19_4400", FieldOf<&T1::col_4400>},
    {"TEIGAKU_MEISAI_19_4500", FieldOf<&T1::col_4500>},
    {"TEIGAKU_MEISAI_19_4600", FieldOf<&T1::col_4600>},
    {"TEIGAKU_MEISAI_19_4700", FieldOf<&T1::col_4700>},
};
// Stops the build when a row is dropped or added by accident. It only counts: two swapped rows or
// a tag paired with the wrong field still pass.
static_assert(std::size(kTeigakuLeaves) == 61);

// The order follows the tag numbers except that 0450, 2510 and 2610 come last.
using T2 = S_TEIRITU_MEI;
// Sorting this table by tag number would change the document: mark_2012 (0450) has to come after
// 5100, not beside the acquisition date fields.
constexpr LeafOf<T2> kTeirituLeaves[] = {
    {"TEIRITU_MEISAI_19_ZOKUSEI", FieldOf<&T2::zokusei>},
    {"TEIRITU_MEISAI_19_0100", FieldOf<&T2::kind_name>},
    {"TEIRITU_MEISAI_19_0200", FieldOf<&T2::name_1>},
    {"TEIRITU_MEISAI_19_0300", FieldOf<&T2::col_0300>},
    {"TEIRITU_MEISAI_19_0410", FieldOf<&T2::acq_era_name>},
    {"TEIRITU_MEISAI_19_0420", FieldOf<&T2::acq_era_year>},
    {"TEIRITU_MEISAI_19_0430", FieldOf<&T2::acq_month>},
    {"TEIRITU_MEISAI_19_0440", FieldOf<&T2::acq_day>},
    {"TEIRITU_MEISAI_19_0510", FieldOf<&T2::use_era_name>},
    {"TEIRITU_MEISAI_19_0520", FieldOf<&T2::use_era_year>},
    {"TEIRITU_MEISAI_19_0530", FieldOf<&T2::use_month>},
    {"TEIRITU_MEISAI_19_0540", FieldOf<&T2::months_used>},
    {"TEIRITU_MEISAI_19_0550", FieldOf<&T2::period_months>},
    {"TEIRITU_MEISAI_19_0600", FieldOf<&T2::life_years>},
    {"TEIRITU_MEISAI_19_0700", FieldOf<&T2::gross_cost>},
    {"TEIRITU_MEISAI_19_0800", FieldOf<&T2::compression>},
    {"TEIRITU_MEISAI_19_0900", FieldOf<&T2::net_cost>},
    {"TEIRITU_MEISAI_19_1000", FieldOf<&T2::closing_book>},
    {"TEIRITU_MEISAI_19_1100", FieldOf<&T2::col_1100>},
    {"TEIRITU_MEISAI_19_1200", FieldOf<&T2::col_1200>},
    {"TEIRITU_MEISAI_19_1300", FieldOf<&T2::col_1300>},
    {"TEIRITU_MEISAI_19_1400", FieldOf<&T2::booked>},
    {"TEIRITU_MEISAI_19_1500", FieldOf<&T2::col_1500>},
    {"TEIRITU_MEISAI_19_1600", FieldOf<&T2::base_book>},
    {"TEIRITU_MEISAI_19_1700", FieldOf<&T2::col_1700>},
    {"TEIRITU_MEISAI_19_1800", FieldOf<&T2::calc_base>},
    {"TEIRITU_MEISAI_19_1900", FieldOf<&T2::floor>},
    {"TEIRITU_MEISAI_19_2000", FieldOf<&T2::old_rate>},
    {"TEIRITU_MEISAI_19_2100", FieldOf<&T2::old_amount>},
    {"TEIRITU_MEISAI_19_2210", FieldOf<&T2::col_2210>},
    {"TEIRITU_MEISAI_19_2220", FieldOf<&T2::col_2220>},
    {"TEIRITU_MEISAI_19_2310", FieldOf<&T2::col_2310>},
    {"TEIRITU_MEISAI_19_2320", FieldOf<&T2::col_2320>},
    {"TEIRITU_MEISAI_19_2400", FieldOf<&T2::floor_amount>},
    {"TEIRITU_MEISAI_19_2500", FieldOf<&T2::new_rate>},
    {"TEIRITU_MEISAI_19_2600", FieldOf<&T2::new_amount>},
    {"TEIRITU_MEISAI_19_2700", FieldOf<&T2::guarantee_rate>},
    {"TEIRITU_MEISAI_19_2800", FieldOf<&T2::guarantee_amount>},
    {"TEIRITU_MEISAI_19_2900", FieldOf<&T2::revised_cost>},
    {"TEIRITU_MEISAI_19_3000", FieldOf<&T2::revised_rate>},
    {"TEIRITU_MEISAI_19_3100", FieldOf<&T2::revised_amount>},
    {"TEIRITU_MEISAI_19_3210", FieldOf<&T2::col_3210>},
    {"TEIRITU_MEISAI_19_3220", FieldOf<&T2::col_3220>},
    {"TEIRITU_MEISAI_19_3300", FieldOf<&T2::limit>},
    {"TEIRITU_MEISAI_19_3400", FieldOf<&T2::col_3400>},
    {"TEIRITU_MEISAI_19_3510", FieldOf<&T2::col_3510>},
    {"TEIRITU_MEISAI_19_3520", FieldOf<&T2::col_3520>},
    {"TEIRITU_MEISAI_19_3530", FieldOf<&T2::col_3530>},
    {"TEIRITU_MEISAI_19_3610", FieldOf<&T2::col_3610>},
    {"TEIRITU_MEISAI_19_3620", FieldOf<&T2::extra>},
    {"TEIRITU_MEISAI_19_3700", FieldOf<&T2::col_3700>},
    {"TEIRITU_MEISAI_19_3800", FieldOf<&T2::col_3800>},
    {"TEIRITU_MEISAI_19_3900", FieldOf<&T2::depreciated>},
    {"TEIRITU_MEISAI_19_4000", FieldOf<&T2::col_4000>},
    {"TEIRITU_MEISAI_19_4100", FieldOf<&T2::col_4100>},
    {"TEIRITU_MEISAI_19_4200", FieldOf<&T2::col_4200>},
    {"TEIRITU_MEISAI_19_4300", FieldOf<&T2::col_4300>},
    {"TEIRITU_MEISAI_19_4400", FieldOf<&T2::col_4400>},
    {"TEIRITU_MEISAI_19_4500", FieldOf<&T2::col_4500>},
    {"TEIRITU_MEISAI_19_4600", FieldOf<&T2::col_4600>},
    {"TEIRITU_MEISAI_19_4700", FieldOf<&T2::col_4700>},
    {"TEIRITU_MEISAI_19_4800", FieldOf<&T2::col_4800>},
    {"TEIRITU_MEISAI_19_4900", FieldOf<&T2::col_4900>},
    {"TEIRITU_MEISAI_19_5000", FieldOf<&T2::col_5000>},
    {"TEIRITU_MEISAI_19_5100", FieldOf<&T2::col_5100>},
    {"TEIRITU_MEISAI_19_0450", FieldOf<&T2::mark_2012>},
    {"TEIRITU_MEISAI_19_2510", FieldOf<&T2::col_2510>},
    {"TEIRITU_MEISAI_19_2610", FieldOf<&T2::col_2610>},
};
// 65 rows in tag order, the attribute row included, and the three that come last.
static_assert(std::size(kTeirituLeaves) == 68);

using T6 = S_KINTOU_MEI;
// Starts with a ZOKUSEI row like the two tables above; the small-amount and lump-sum tables below
// have none. The name is spread over three leaves, each with its own field.
constexpr LeafOf<T6> kKintouLeaves[] = {
    {"KINTOUSHOUKYAKU_MEISAI_ZOKUSEI", FieldOf<&T6::zokusei>},
    {"KINTOUSHOUKYAKU_MEISAI_0110", FieldOf<&T6::name_1>},
    {"KINTOUSHOUKYAKU_MEISAI_0120", FieldOf<&T6::name_2>},
    {"KINTOUSHOUKYAKU_MEISAI_0130", FieldOf<&T6::name_3>},
    {"KINTOUSHOUKYAKU_MEISAI_0210", FieldOf<&T6::era_name>},
    {"KINTOUSHOUKYAKU_MEISAI_0220", FieldOf<&T6::era_year>},
    {"KINTOUSHOUKYAKU_MEISAI_0230", FieldOf<&T6::era_month>},
    {"KINTOUSHOUKYAKU_MEISAI_0300", FieldOf<&T6::spent>},
    {"KINTOUSHOUKYAKU_MEISAI_0400", FieldOf<&T6::total_months>},
    {"KINTOUSHOUKYAKU_MEISAI_0500", FieldOf<&T6::period_months>},
    {"KINTOUSHOUKYAKU_MEISAI_0600", FieldOf<&T6::limit>},
    {"KINTOUSHOUKYAKU_MEISAI_0700", FieldOf<&T6::booked>},
    {"KINTOUSHOUKYAKU_MEISAI_0800", FieldOf<&T6::shortfall>},
    {"KINTOUSHOUKYAKU_MEISAI_0900", FieldOf<&T6::excess>},
    {"KINTOUSHOUKYAKU_MEISAI_1000", FieldOf<&T6::col_1000>},
    {"KINTOUSHOUKYAKU_MEISAI_1100", FieldOf<&T6::col_1100>},
    {"KINTOUSHOUKYAKU_MEISAI_1200", FieldOf<&T6::col_1200>},
};
static_assert(std::size(kKintouLeaves) == 17);

using T7 = S_SHOUGAKU_MEI;
// Two name fields are followed by col_0230 in the third leaf of that group, where the
// deferred-asset table has a name_3.
constexpr LeafOf<T7> kShougakuLeaves[] = {
    {"SHOUGAKU_MEISAI_0110", FieldOf<&T7::kind_name>},
    {"SHOUGAKU_MEISAI_0120", FieldOf<&T7::col_0120>},
    {"SHOUGAKU_MEISAI_0130", FieldOf<&T7::col_0130>},
    {"SHOUGAKU_MEISAI_0210", FieldOf<&T7::name_1>},
    {"SHOUGAKU_MEISAI_0220", FieldOf<&T7::name_2>},
    {"SHOUGAKU_MEISAI_0230", FieldOf<&T7::col_0230>},
    {"SHOUGAKU_MEISAI_0310", FieldOf<&T7::col_0310>},
    {"SHOUGAKU_MEISAI_0320", FieldOf<&T7::col_0320>},
    {"SHOUGAKU_MEISAI_0330", FieldOf<&T7::col_0330>},
    {"SHOUGAKU_MEISAI_0410", FieldOf<&T7::era_name>},
    {"SHOUGAKU_MEISAI_0420", FieldOf<&T7::era_year>},
    {"SHOUGAKU_MEISAI_0430", FieldOf<&T7::era_month>},
    {"SHOUGAKU_MEISAI_0500", FieldOf<&T7::acq_cost>},
    {"SHOUGAKU_MEISAI_0600", FieldOf<&T7::col_0600>},
    {"SHOUGAKU_MEISAI_0700", FieldOf<&T7::net_cost>},
};
static_assert(std::size(kShougakuLeaves) == 15);

using T8 = S_IKKATU_MEI;
// Six leaves for the start and end of the period, then nine whose numbers, 0200 to 1000, are the
// same as those of the totals block below. The records differ, so a change to one of these columns
// usually concerns both tables.
constexpr LeafOf<T8> kIkkatuLeaves[] = {
    {"IKKATU_MEISAI_0110", FieldOf<&T8::from_era_year>},
    {"IKKATU_MEISAI_0120", FieldOf<&T8::from_month>},
    {"IKKATU_MEISAI_0130", FieldOf<&T8::from_day>},
    {"IKKATU_MEISAI_0140", FieldOf<&T8::to_era_year>},
    {"IKKATU_MEISAI_0150", FieldOf<&T8::to_month>},
    {"IKKATU_MEISAI_0160", FieldOf<&T8::to_day>},
    {"IKKATU_MEISAI_0200", FieldOf<&T8::cost_total>},
    {"IKKATU_MEISAI_0300", FieldOf<&T8::months>},
    {"IKKATU_MEISAI_0400", FieldOf<&T8::limit_total>},
    {"IKKATU_MEISAI_0500", FieldOf<&T8::booked_total>},
    {"IKKATU_MEISAI_0600", FieldOf<&T8::col_0600>},
    {"IKKATU_MEISAI_0700", FieldOf<&T8::col_0700>},
    {"IKKATU_MEISAI_0800", FieldOf<&T8::col_0800>},
    {"IKKATU_MEISAI_0900", FieldOf<&T8::col_0900>},
    {"IKKATU_MEISAI_1000", FieldOf<&T8::col_1000>},
};
static_assert(std::size(kIkkatuLeaves) == 15);

// The totals block; its month count leaf (the second) is handled on its own.
using TT = S_IKKATU_TOUKI;
// The month count must not move to the top. WriteLumpSumForm clears it just before writing row 1,
// so as row 0 it would already have been written with its old value.
constexpr LeafOf<TT> kToukiLeaves[] = {
    {"IKKATU_TOUKI_0200", FieldOf<&TT::cost_total>},
    {"IKKATU_TOUKI_0300", FieldOf<&TT::months>},
    {"IKKATU_TOUKI_0400", FieldOf<&TT::limit_total>},
    {"IKKATU_TOUKI_0500", FieldOf<&TT::booked_total>},
    {"IKKATU_TOUKI_0600", FieldOf<&TT::col_0600>},
    {"IKKATU_TOUKI_0700", FieldOf<&TT::col_0700>},
    {"IKKATU_TOUKI_0800", FieldOf<&TT::col_0800>},
    {"IKKATU_TOUKI_0900", FieldOf<&TT::col_0900>},
    {"IKKATU_TOUKI_1000", FieldOf<&TT::col_1000>},
};
static_assert(std::size(kToukiLeaves) == 9);

// The values go to the members by position, and the last three are all element names, so
// exchanging two of them still compiles. The object needs static storage because WriteForm and
// FormTagsOf take it as a reference template argument.
constexpr FormLayout<S_TEIGAKU_MEI, S_TEIGAKU_OTH> kTeigakuForm{"VDK160119",
                                                                "TEIGAKU_MEISAI_19",
                                                                kTeigakuLeaves,
                                                                &ScheduleLists::teigaku_mei,
                                                                &ScheduleLists::teigaku_oth,
                                                                "TEIGAKU_OTHER_19",
                                                                "TEIGAKU_19_BIKOU_UP",
                                                                "TEIGAKU_19_BIKOU_DW"};
constexpr FormLayout<S_TEIRITU_MEI, S_TEIRITU_OTH> kTeirituForm{"VDK160219",
                                                                "TEIRITU_MEISAI_19",
                                                                kTeirituLeaves,
                                                                &ScheduleLists::teiritu_mei,
                                                                &ScheduleLists::teiritu_oth,
                                                                "TEIRITU_OTHER_19",
                                                                "TEIRITU_19_BIKOU_UP",
                                                                "TEIRITU_19_BIKOU_DW"};
// The values end at the line list, which leaves the page list null and the page names empty:
// WriteLines then writes lines only.
constexpr FormLayout<S_KINTOU_MEI> kKintouForm{"VDK160619", "KINTOUSHOUKYAKU_MEISAI", kKintouLeaves,
                                               &ScheduleLists::kintou_mei};
constexpr FormLayout<S_SHOUGAKU_MEI> kShougakuForm{"VDK160719", "SHOUGAKU_MEISAI", kShougakuLeaves,
                                                   &ScheduleLists::shougaku_mei};
// Used by LumpSumTags and WriteLumpSumForm instead of the general templates, because a totals
// block follows the lines.
constexpr FormLayout<S_IKKATU_MEI> kIkkatuForm{"VDK160819", "IKKATU_MEISAI", kIkkatuLeaves,
                                               &ScheduleLists::ikkatu_mei};
// Kept apart from the layout, which has no place for it. The writer and the tag list both take the
// name from here, so they cannot disagree.
constexpr XmlName kToukiElement = "IKKATU_TOUKI";

constexpr std::size_t kLinesPerPage = 5;

// 24 bytes are enough: the largest 64-bit size has 20 digits, plus the closing NUL.
std::string Number(std::size_t n) {
    char text[24];
    std::snprintf(text, sizeof text, "%zu", n);
    return text;
}

// Passes each row to the output, empty fields included, so whether an empty leaf shows is not
// decided here. Level 4 is one below the line element at 3, which is one below the form at 2.
template <typename Record>
bool WriteLeaves(const xmlout::ElementWriter& out, std::span<const LeafOf<Record>> leaves,
                 const Record& record) {
    for (const LeafOf<Record>& leaf : leaves) {
        // The first failure ends the line; the caller then returns without closing the elements it
        // has opened.
        if (!out.Field(leaf.tag, leaf.field(record), 4)) {
            return false;
        }
    }
    return true;
}

// The form's line elements numbered from 1 and, when the form has pages, a page element after
// every fifth line and after the last. Page element p takes page record p - 1; a page list
// shorter than the aggregator promises gives empty page leaves, as its records always are.
template <typename Line, typename Page>
bool WriteLines(const xmlout::ElementWriter& out, const FormLayout<Line, Page>& form,
                const platform::RecordArray<Line>& lines,
                const platform::RecordArray<Page>* pages) {
    const std::size_t count = lines.GetCount();
    std::size_t page = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string n = Number(i + 1);
        // The order of the three calls matters, and || keeps it: leaves go out only after a
        // successful Open, and Close is not tried after a failure.
        if (!out.Open(form.line, 3, "line", n.c_str()) ||
            !WriteLeaves(out, form.leaves, lines.GetAt(i)) || !out.Close(form.line, 3)) {
            return false;
        }
        if (!form.page || ((i + 1) % kLinesPerPage != 0 && i + 1 < count)) {
            continue;
        }
        // Value initialisation zeroes the record, so both of its texts are empty. It stands in
        // when there is no page record for this page; the null test below must come before
        // GetCount.
        const Page empty{};
        const Page& record =
            pages != nullptr && page < pages->GetCount() ? pages->GetAt(page) : empty;
        const std::string p = Number(page + 1);
        if (!out.Open(form.page, 3, "Page", p.c_str()) ||
            !out.Field(form.page_up, record.bikou_up, 4) ||
            !out.Field(form.page_down, record.bikou_dw, 4) || !out.Close(form.page, 3)) {
            return false;
        }
        // Serves as the record index and, plus one, as the printed page number. Records beyond the
        // last page reached are not read: 7 lines use two page records even if the list holds
        // three.
        ++page;
    }
    return true;
}

// The pointers are borrowed, not copied. That holds because the leaf tables are constants that
// live as long as the program.
template <typename Record>
std::vector<const char*> TagsOf(std::span<const LeafOf<Record>> leaves) {
    std::vector<const char*> tags;
    for (const LeafOf<Record>& leaf : leaves) {
        tags.push_back(leaf.tag.c_str());
    }
    return tags;
}

template <typename Line, typename Page>
xmlout::FormTags TagsOf(const FormLayout<Line, Page>& form) {
    xmlout::FormTags tags;
    tags.form = form.form.c_str();
    tags.line = form.line.c_str();
    tags.leaves = TagsOf(form.leaves);
    // The same test as in WriteLines, so the reported tags include a page element exactly for the
    // forms that can write one.
    if (form.page) {
        tags.page = form.page.c_str();
        tags.page_leaves = {form.page_up.c_str(), form.page_down.c_str()};
    }
    return tags;
}

// Makes a form constant into a function without parameters, which is what FormEntry::tags can
// point to.
template <const auto& Form>
xmlout::FormTags FormTagsOf() {
    return TagsOf(Form);
}

// The form's element around its lines (and pages); nothing when both lists are empty.
template <const auto& Form>
bool WriteForm(const xmlout::ElementWriter& out, ScheduleLists& lists) {
    // The dot binds tighter than the member-pointer operator, so this reads as
    // lists.*(Form.lines).
    const auto& lines = lists.*Form.lines;
    const auto* pages = Form.pages != nullptr ? &(lists.*Form.pages) : nullptr;
    // Page records alone are enough to get the form element, but it then has nothing inside, since
    // page elements are only produced while going through the lines.
    if (lines.IsEmpty() && (pages == nullptr || pages->IsEmpty())) {
        return true;
    }
    // If the lines fail, Close is skipped and the form element stays open; the false result ends
    // the whole document.
    return out.Open(Form.form, 2) && WriteLines(out, Form, lines, pages) && out.Close(Form.form, 2);
}

// The lump-sum form: the lines of the earlier periods, then the current period's totals block.
xmlout::FormTags LumpSumTags() {
    xmlout::FormTags tags = TagsOf(kIkkatuForm);
    tags.totals = kToukiElement.c_str();
    // The span is spelled out because Record cannot be deduced from a plain array.
    tags.totals_leaves = TagsOf(std::span<const LeafOf<S_IKKATU_TOUKI>>(kToukiLeaves));
    return tags;
}

// Nothing when there are no lines and no cost total; the totals' month count is cleared when
// their cost total is zero or empty.
bool WriteLumpSumForm(const xmlout::ElementWriter& out, ScheduleLists& lists) {
    // A reference that is not const: clearing the month count further down changes the caller's
    // lists, and the change remains after the return.
    S_IKKATU_TOUKI& touki = lists.ikkatu_touki;
    // One line is enough to have the form written. The totals block then follows with its nine
    // leaves even when its cost total is empty.
    if (lists.ikkatu_mei.IsEmpty() && platform::FieldEmpty(touki.cost_total)) {
        return true;
    }
    // Comes after the test for content, so a run without lump-sum assets does not need the host's
    // objects, and before the first Open, so nothing of this form has been written when it fails.
    if (g_conv == nullptr || g_kaikei == nullptr) {
        return false;  // the totals cannot be judged without the host's objects
    }
    const auto& form = kIkkatuForm;
    // The template arguments are given by hand because nullptr does not let the compiler deduce
    // the page type.
    if (!out.Open(form.form, 2) ||
        !WriteLines<S_IKKATU_MEI, NoPage>(out, form, lists.ikkatu_mei, nullptr) ||
        !out.Open(kToukiElement, 3)) {
        return false;
    }
    // A loop of its own in place of WriteLeaves, since the month count has to be judged between
    // the cost total and the month leaf.
    for (std::size_t k = 0; k < std::size(kToukiLeaves); ++k) {
        if (k == 1) {
            // No cost, no months: a zero or empty cost total prints an empty month count.
            const std::string cost_text(platform::FieldText(touki.cost_total));
            // Starts at zero, so a conversion that stores nothing leaves a cost of zero.
            double cost = 0.0;
            g_conv->Convert(cost_text.c_str(), &cost, 0);
            // A nonzero answer means that the cost counts as zero.
            if (g_kaikei->ZeroCheck(cost) != 0) {
                // One NUL in the first byte is enough, because a field's text ends at its first
                // NUL. The leaf itself is still passed to the output below, just without text.
                touki.months[0] = '\0';
            }
        }
        if (!out.Field(kToukiLeaves[k].tag, kToukiLeaves[k].field(touki), 4)) {
            return false;
        }
    }
    return out.Close(kToukiElement, 3) && out.Close(form.form, 2);
}

// The forms of the DATA element, one per schedule.
struct FormEntry {
    // Read by the coverage check below; WriteData goes by the position in the table and does not
    // look at it.
    Schedule schedule;
    xmlout::FormTags (*tags)();
    // Writes the form from the lists; true when written or there was nothing to write.
    bool (*write)(const xmlout::ElementWriter& out, ScheduleLists& lists);
};

// The position here is the order of the forms in the document. In each row both functions come
// from the same form constant or leaf tables, so what is reported and what is written stay in
// step; a new form needs both.
constexpr FormEntry kForms[] = {
    {Schedule::kStraightLine, FormTagsOf<kTeigakuForm>, WriteForm<kTeigakuForm>},
    {Schedule::kDeclining, FormTagsOf<kTeirituForm>, WriteForm<kTeirituForm>},
    {Schedule::kDeferred, FormTagsOf<kKintouForm>, WriteForm<kKintouForm>},
    {Schedule::kSmallAmount, FormTagsOf<kShougakuForm>, WriteForm<kShougakuForm>},
    {Schedule::kLumpSum, LumpSumTags, WriteLumpSumForm},
};
static_assert(schedules::CoversEverySchedule(kForms));

}  // namespace

// Calls only the tag functions, so it needs neither lists nor an output object. It returns every
// form a document can have, also those that a given run would leave out for lack of content.
std::vector<xmlout::FormTags> xmlout::DocumentForms() {
    std::vector<FormTags> forms;
    for (const FormEntry& entry : kForms) {
        forms.push_back(entry.tags());
    }
    return forms;
}

// Must run while WriteXml holds the output object, as xml_edit is used here without a null test.
int CKavHjn_G_XML::WriteData(ScheduleLists& lists) {
    // One writer serves all the forms; it works on the document's output object and the shared
    // scratch buffer.
    const xmlout::ElementWriter out(*xml_edit, work);
    for (const FormEntry& entry : kForms) {
        // A form without content also answers true, so an empty schedule does not stop the ones
        // after it.
        if (!entry.write(out, lists)) {
            return 0;
        }
    }
    return 1;
}
