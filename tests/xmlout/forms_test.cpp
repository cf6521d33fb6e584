// The form sections: which forms are written, line and page elements and their numbering,
// every record field under its leaf in the form's order, and the lump-sum totals block.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>

#include "schedules/schedules.h"
#include "writer_support.h"
#include "xmlout/form_tags.h"

namespace {

using namespace xmlout_test;

// The form's children as "L1 L2 P1 ...": line elements by their "line", page elements by
// their "Page" attribute.
std::string Layout(const xmlNode* form, const std::string& line_tag, const std::string& page_tag) {
    // An element that is neither a line nor a page shows under its bare tag name, and a missing
    // attribute as "L?" or "P?", so either one breaks the comparison. An empty page_tag matches no
    // element, which is how the lump-sum tests use this function without pages.
    std::string out;
    for (const xmlNode* child : Children(form)) {
        const std::string name = Name(child);
        std::string item = name == line_tag   ? "L" + Attr(child, "line").value_or("?")
                           : name == page_tag ? "P" + Attr(child, "Page").value_or("?")
                                              : name;
        out += (out.empty() ? "" : " ") + item;
    }
    return out;
}

TEST(Forms, PagesFollowEveryFifthLineAndTheLast) {
    struct Case {
        const char* id;
        bool teiritu;
        int lines;
        const char* layout;
    };
    const Case cases[] = {
        {"one", false, 1, "L1 P1"},
        {"five", false, 5, "L1 L2 L3 L4 L5 P1"},
        {"six", false, 6, "L1 L2 L3 L4 L5 P1 L6 P2"},
        {"ten", false, 10, "L1 L2 L3 L4 L5 P1 L6 L7 L8 L9 L10 P2"},
        {"twelve", false, 12, "L1 L2 L3 L4 L5 P1 L6 L7 L8 L9 L10 P2 L11 L12 P3"},
        {"declining_six", true, 6, "L1 L2 L3 L4 L5 P1 L6 P2"},
        {"declining_eleven", true, 11, "L1 L2 L3 L4 L5 P1 L6 L7 L8 L9 L10 P2 L11 P3"},
    };
    for (const Case& c : cases) {
        WriterWorld world;
        Lists lists;
        c.teiritu ? AddTeirituLines(lists, c.lines) : AddTeigakuLines(lists, c.lines);
        ASSERT_EQ(world.Write(lists), 1) << c.id;
        EXPECT_TRUE(XmllintWellFormed(world.out_path())) << c.id;
        const Doc doc = Parse(world.Output().value_or(""));
        const std::string prefix = c.teiritu ? "TEIRITU" : "TEIGAKU";
        const xmlNode* form = Child(DataElement(doc), c.teiritu ? "VDK160219" : "VDK160119");
        ASSERT_NE(form, nullptr) << c.id;
        EXPECT_EQ(Layout(form, prefix + "_MEISAI_19", prefix + "_OTHER_19"), c.layout) << c.id;
        // The page records are value-initialised, so both leaves must be written, in this order,
        // but without text. The joined text is empty only if both are.
        for (const xmlNode* child : Children(form)) {
            if (Name(child) != prefix + "_OTHER_19") {
                continue;
            }
            const std::vector<xmlNode*> leaves = Children(child);
            ASSERT_EQ(leaves.size(), 2u) << c.id;
            EXPECT_EQ(Name(leaves[0]), prefix + "_19_BIKOU_UP") << c.id;
            EXPECT_EQ(Name(leaves[1]), prefix + "_19_BIKOU_DW") << c.id;
            EXPECT_EQ(Text(leaves[0]) + Text(leaves[1]), "") << c.id;
        }
    }
}

// Reading the forms back as the child names of DATA checks presence, absence and order at once. A
// run with nothing to write still returns 1 and leaves a DATA element without children.
TEST(Forms, WrittenOnlyWhenTheyHaveContent) {
    struct Case {
        const char* id;
        std::function<void(Lists&)> fill;
        std::vector<std::string> forms;
    };
    // One record is enough, even a zeroed one or a page record without lines. In the lump-sum
    // totals the cost total decides: months of "12" alone bring out no form, a cost of "1" does.
    const Case cases[] = {
        {"nothing", [](Lists&) {}, {}},
        {"straight_line_page_only",
         [](Lists& l) { l.teigaku_oth.Add(S_TEIGAKU_OTH{}); },
         {"VDK160119"}},
        {"declining_balance", [](Lists& l) { AddTeirituLines(l, 2); }, {"VDK160219"}},
        {"deferred", [](Lists& l) { l.kintou_mei.Add(S_KINTOU_MEI{}); }, {"VDK160619"}},
        {"small_amount", [](Lists& l) { l.shougaku_mei.Add(S_SHOUGAKU_MEI{}); }, {"VDK160719"}},
        {"lump_sum_lines", [](Lists& l) { l.ikkatu_mei.Add(S_IKKATU_MEI{}); }, {"VDK160819"}},
        {"lump_sum_cost_total",
         [](Lists& l) { Set(l.ikkatu_touki.cost_total, "1"); },
         {"VDK160819"}},
        {"lump_sum_months_without_cost", [](Lists& l) { Set(l.ikkatu_touki.months, "12"); }, {}},
        {"straight_line_and_small_amount",
         [](Lists& l) {
             // Filled in the reverse of the expected order, so the order of the forms has to come
             // from the writer and not from the order of filling.
             l.shougaku_mei.Add(S_SHOUGAKU_MEI{});
             AddTeigakuLines(l, 1);
         },
         {"VDK160119", "VDK160719"}},
    };
    for (const Case& c : cases) {
        WriterWorld world;
        Lists lists;
        c.fill(lists);
        ASSERT_EQ(world.Write(lists), 1) << c.id;
        const Doc doc = Parse(world.Output().value_or(""));
        std::vector<std::string> forms;
        for (const xmlNode* form : Children(DataElement(doc))) {
            forms.push_back(Name(form));
        }
        EXPECT_EQ(forms, c.forms) << c.id;
    }
}

// Fills every byte of the record with a repeating text without NUL, so that each field's text
// is its whole width and no two neighbouring fields look alike.
template <typename Record>
Record Patterned(const char* alphabet) {
    // The record can start uninitialised because the loop overwrites each of its bytes. The text
    // runs on across field borders and wraps at the alphabet's length: with 62 characters, byte 61
    // is '9' and byte 62 is 'A' again.
    Record record;
    auto* bytes = reinterpret_cast<char*>(&record);
    const std::size_t n = std::strlen(alphabet);
    for (std::size_t i = 0; i < sizeof record; ++i) {
        bytes[i] = alphabet[i % n];
    }
    return record;
}

// Takes the half-open byte range [from, to), which may span several neighbouring fields. from must
// not exceed to, since the unsigned difference would wrap round to a huge length.
template <typename Record>
std::string Bytes(const Record& record, std::size_t from, std::size_t to) {
    return std::string(reinterpret_cast<const char*>(&record) + from, to - from);
}

// The tags show how many leaves there are and what they are called, the joined texts show the
// field order. No separator goes between the texts, so they can be compared with a plain run of
// record bytes.
struct LeafList {
    std::vector<std::string> tags;
    std::string texts;  // the leaf texts of the element, concatenated in order
};

LeafList Leaves(const xmlNode* element) {
    LeafList out;
    for (const xmlNode* leaf : Children(element)) {
        out.tags.push_back(Name(leaf));
        out.texts += Text(leaf);
    }
    return out;
}

// The form table is keyed by schedule: each form is the element of its schedule, in the
// schedules' order, which the schema's notes and the report's sections take it by.
TEST(Forms, EachFormIsTheElementOfItsSchedule) {
    const std::vector<xmlout::FormTags> forms = xmlout::DocumentForms();
    // Stops the test on a mismatch, because the loop below uses one index for both tables.
    ASSERT_EQ(forms.size(), schedules::kScheduleCount);
    for (std::size_t i = 0; i < forms.size(); ++i) {
        EXPECT_STREQ(forms[i].form, schedules::kSchedules[i].form) << i;
    }
}

// These ASCII letters and digits have the same bytes in CP932 and UTF-8 and need no escaping in
// XML, so leaf texts can be compared directly with record bytes.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// The field order of every record kind is the order of its form's leaves, except the three
// declining-balance leaves that come last; so the leaves, read in order, give the record's
// bytes (after kind_no), with those three fields moved to the end.
TEST(Forms, EveryFieldUnderItsLeafInTheFormsOrder) {
    WriterWorld world;
    Lists lists;
    const auto teigaku = Patterned<S_TEIGAKU_MEI>(kAlphabet);
    const auto teiritu = Patterned<S_TEIRITU_MEI>(kAlphabet);
    const auto kintou = Patterned<S_KINTOU_MEI>(kAlphabet);
    const auto shougaku = Patterned<S_SHOUGAKU_MEI>(kAlphabet);
    const auto ikkatu = Patterned<S_IKKATU_MEI>(kAlphabet);
    // Digits only: the cost total must read as a number, or the month count is cleared.
    lists.ikkatu_touki = Patterned<S_IKKATU_TOUKI>("1234567890");
    // Copied before Write, which takes the lists by non-const reference and can clear the month
    // count in them. The expected text must rest on the bytes as they went in.
    const S_IKKATU_TOUKI touki = lists.ikkatu_touki;
    lists.teigaku_mei.Add(teigaku);
    lists.teigaku_oth.Add(S_TEIGAKU_OTH{});
    lists.teiritu_mei.Add(teiritu);
    lists.teiritu_oth.Add(S_TEIRITU_OTH{});
    lists.kintou_mei.Add(kintou);
    lists.shougaku_mei.Add(shougaku);
    lists.ikkatu_mei.Add(ikkatu);
    ASSERT_EQ(world.Write(lists), 1);
    EXPECT_TRUE(XmllintWellFormed(world.out_path()));
    const Doc doc = Parse(world.Output().value_or(""));
    const xmlNode* data = DataElement(doc);

    // A missing form makes the inner Child return null, and the outer one passes null on, so the
    // failure surfaces at the ASSERT_NE in the loop, under the case's id.
    const auto line_of = [&](const char* form, const char* line) {
        return Child(Child(data, form), line);
    };
    // Each moved field is cut out between its own offset and that of the field after it: mark_2012
    // up to use_era_name, col_2510 up to new_rate, col_2610 up to new_amount. A field inserted
    // inside one of these pairs would be taken as part of the moved one.
    const std::size_t mark = offsetof(S_TEIRITU_MEI, mark_2012);
    const std::size_t c2510 = offsetof(S_TEIRITU_MEI, col_2510);
    const std::size_t c2610 = offsetof(S_TEIRITU_MEI, col_2610);
    const std::size_t new_rate = offsetof(S_TEIRITU_MEI, new_rate);
    const std::size_t new_amount = offsetof(S_TEIRITU_MEI, new_amount);
    const std::size_t use_era = offsetof(S_TEIRITU_MEI, use_era_name);
    // The first four pieces are the record from byte 1 with three gaps, and the last three are
    // those gaps in record order. Together they cover each byte after the first exactly once.
    const std::string teiritu_expected =
        Bytes(teiritu, 1, mark) + Bytes(teiritu, use_era, c2510) + Bytes(teiritu, new_rate, c2610) +
        Bytes(teiritu, new_amount, sizeof teiritu) + Bytes(teiritu, mark, use_era) +
        Bytes(teiritu, c2510, new_rate) + Bytes(teiritu, c2610, new_amount);

    struct Case {
        const char* id;
        const xmlNode* element;
        std::size_t leaves;
        std::string texts;
        const char* first_tag;
        const char* last_tag;
    };
    // The two kinds compared from byte 1 leave out kind_no; the others must show their whole
    // record. The leaf count is stated as well, because an extra leaf without text would not
    // change the joined text.
    const Case cases[] = {
        {"straight_line", line_of("VDK160119", "TEIGAKU_MEISAI_19"), 61,
         Bytes(teigaku, 1, sizeof teigaku), "TEIGAKU_MEISAI_19_ZOKUSEI", "TEIGAKU_MEISAI_19_4700"},
        {"declining_balance", line_of("VDK160219", "TEIRITU_MEISAI_19"), 68, teiritu_expected,
         "TEIRITU_MEISAI_19_ZOKUSEI", "TEIRITU_MEISAI_19_2610"},
        {"deferred", line_of("VDK160619", "KINTOUSHOUKYAKU_MEISAI"), 17,
         Bytes(kintou, 0, sizeof kintou), "KINTOUSHOUKYAKU_MEISAI_ZOKUSEI",
         "KINTOUSHOUKYAKU_MEISAI_1200"},
        {"small_amount", line_of("VDK160719", "SHOUGAKU_MEISAI"), 15,
         Bytes(shougaku, 0, sizeof shougaku), "SHOUGAKU_MEISAI_0110", "SHOUGAKU_MEISAI_0700"},
        {"lump_sum", line_of("VDK160819", "IKKATU_MEISAI"), 15, Bytes(ikkatu, 0, sizeof ikkatu),
         "IKKATU_MEISAI_0110", "IKKATU_MEISAI_1000"},
        {"lump_sum_totals", line_of("VDK160819", "IKKATU_TOUKI"), 9, Bytes(touki, 0, sizeof touki),
         "IKKATU_TOUKI_0200", "IKKATU_TOUKI_1000"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.element, nullptr) << c.id;
        const LeafList leaves = Leaves(c.element);
        // Must stop the test on a wrong count, as front() and back() below need at least one tag.
        ASSERT_EQ(leaves.tags.size(), c.leaves) << c.id;
        EXPECT_EQ(leaves.texts, c.texts) << c.id;
        EXPECT_EQ(leaves.tags.front(), c.first_tag) << c.id;
        EXPECT_EQ(leaves.tags.back(), c.last_tag) << c.id;
    }
    // The joined text proves the order of the fields, not the tag each one sits under. The last
    // four tags pin the seam: 5100 ends the part in record order, then come the three moved
    // leaves.
    const LeafList teiritu_leaves = Leaves(line_of("VDK160219", "TEIRITU_MEISAI_19"));
    ASSERT_EQ(teiritu_leaves.tags.size(), 68u);
    EXPECT_EQ(std::vector<std::string>(teiritu_leaves.tags.end() - 4, teiritu_leaves.tags.end()),
              (std::vector<std::string>{"TEIRITU_MEISAI_19_5100", "TEIRITU_MEISAI_19_0450",
                                        "TEIRITU_MEISAI_19_2510", "TEIRITU_MEISAI_19_2610"}));
}

// With no lump-sum line added, the form rests on the cost total alone and the totals block is its
// only child. The cost of 150000 is not zero, so the month count of 12 reaches its leaf.
TEST(Forms, LumpSumOnlyInTheCurrentPeriod) {
    WriterWorld world;
    Lists lists;
    Set(lists.ikkatu_touki.cost_total, "150000");
    Set(lists.ikkatu_touki.months, "12");
    Set(lists.ikkatu_touki.limit_total, "50000");
    Set(lists.ikkatu_touki.booked_total, "50000");
    ASSERT_EQ(world.Write(lists), 1);
    const auto output = world.Output();
    ASSERT_TRUE(output.has_value());
    ExpectGolden("lump_sum_current_period_only.xml", *output);
    EXPECT_TRUE(XmllintWellFormed(world.out_path()));
    const Doc doc = Parse(*output);
    const xmlNode* form = Child(DataElement(doc), "VDK160819");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Layout(form, "IKKATU_MEISAI", ""), "IKKATU_TOUKI");
    EXPECT_EQ(Text(Child(Child(form, "IKKATU_TOUKI"), "IKKATU_TOUKI_0300")), "12");
}

// Here the two lines bring out the form while the totals have no cost. The totals block is still
// expected, after the lines.
TEST(Forms, LumpSumOnlyInEarlierPeriods) {
    WriterWorld world;
    Lists lists;
    for (const char* year : {"02", "04"}) {
        S_IKKATU_MEI line{};
        Set(line.from_era_year, year);
        Set(line.from_month, "04");
        Set(line.from_day, "01");
        Set(line.to_era_year, year);
        Set(line.to_month, "03");
        Set(line.to_day, "31");
        Set(line.cost_total, "240000");
        Set(line.months, "36");
        Set(line.limit_total, "80000");
        lists.ikkatu_mei.Add(line);
    }
    Set(lists.ikkatu_touki.months, "12");  // no cost this period: the months are cleared
    ASSERT_EQ(world.Write(lists), 1);
    const auto output = world.Output();
    ASSERT_TRUE(output.has_value());
    ExpectGolden("lump_sum_earlier_periods_only.xml", *output);
    EXPECT_TRUE(XmllintWellFormed(world.out_path()));
    const Doc doc = Parse(*output);
    const xmlNode* form = Child(DataElement(doc), "VDK160819");
    EXPECT_EQ(Layout(form, "IKKATU_MEISAI", ""), "L1 L2 IKKATU_TOUKI");
    // The joined text takes in the whole block, so the month count must be gone from the document;
    // the next check finds it cleared in the caller's own record too.
    EXPECT_EQ(Leaves(Child(form, "IKKATU_TOUKI")).texts, "");
    EXPECT_TRUE(platform::FieldEmpty(lists.ikkatu_touki.months));
}

TEST(Forms, LumpSumMonthCountClearedWhenTheCostIsZero) {
    struct Case {
        const char* id;
        const char* cost_total;
        const char* months;  // the month count leaf and the block afterwards
    };
    // The numeric value decides, not whether the field has text. "1,200" is read despite its comma
    // and "-5" is not zero, so both keep the 12; "0.00" is zero, and "abc" and the empty text
    // count like zero.
    const Case cases[] = {
        {"amount", "150000", "12"},  {"with_commas", "1,200", "12"}, {"negative", "-5", "12"},
        {"zero", "0", ""},           {"zero_decimals", "0.00", ""},  {"empty", "", ""},
        {"not_a_number", "abc", ""},
    };
    for (const Case& c : cases) {
        WriterWorld world;
        Lists lists;
        lists.ikkatu_mei.Add(S_IKKATU_MEI{});  // the form is written even for an empty total
        Set(lists.ikkatu_touki.cost_total, c.cost_total);
        Set(lists.ikkatu_touki.months, "12");
        ASSERT_EQ(world.Write(lists), 1) << c.id;
        const Doc doc = Parse(world.Output().value_or(""));
        const xmlNode* touki = Child(Child(DataElement(doc), "VDK160819"), "IKKATU_TOUKI");
        EXPECT_EQ(Text(Child(touki, "IKKATU_TOUKI_0300")), c.months) << c.id;
        EXPECT_EQ(platform::FieldText(lists.ikkatu_touki.months), c.months) << c.id;
        // The cost total itself is written as given, even where it made the month count disappear:
        // "0.00" and "abc" come back unchanged.
        EXPECT_EQ(Text(Child(touki, "IKKATU_TOUKI_0200")), c.cost_total) << c.id;
    }
}

}  // namespace
