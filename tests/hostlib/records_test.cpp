// The records against hand-made byte images: every field the program uses, at the offset
// and in the byte order the library exchanges it.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

#include "hostlib/accounting_db.h"
#include "platform/text.h"

namespace hostlib {
namespace {

// A byte image written field by field at literal offsets.
class Image {
public:
    // Starts as all zeros, so bytes that no Put names are expected to be zero, and a stray write
    // by the packing code shows up as a difference.
    explicit Image(std::size_t size) : bytes_(size, 0) {}
    template <typename T>
    Image& Put(std::size_t offset, T value) {
        // Goes through a byte array because the offsets are often unaligned for T, such as a
        // double at 9. at() throws if a field would run past the image.
        unsigned char raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof value);  // the host is little-endian (records.h)
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes_.at(offset + i) = raw[i];
        }
        return *this;
    }
    // Expects text already converted to CP932 and writes no terminator; the zeros after it come
    // from the constructor.
    Image& PutText(std::size_t offset, const std::string& cp932) {
        for (std::size_t i = 0; i < cp932.size(); ++i) {
            bytes_.at(offset + i) = static_cast<unsigned char>(cp932[i]);
        }
        return *this;
    }
    const unsigned char* data() const { return bytes_.data(); }

private:
    std::vector<unsigned char> bytes_;
};

// Compares byte by byte, so the failure names the first offset that differs. The image must hold
// at least size bytes, as data() is read without a bounds check. ASSERT returns from this helper
// only, and the calling test carries on.
void ExpectSameBytes(const void* record, const Image& image, std::size_t size, const char* what) {
    const auto* got = static_cast<const unsigned char*>(record);
    for (std::size_t i = 0; i < size; ++i) {
        ASSERT_EQ(got[i], image.data()[i]) << what << " differs at byte " << i;
    }
}

TEST(Records, AssetPacksAtTheLibraryOffsets) {
    // The values are chosen to expose width, sign and byte order: -300 needs both bytes of its
    // 16-bit field, and 513 is 0x0201, stored as 01 02, so swapped bytes would read 258.
    AssetRow row;
    row.at("acquire_date") = std::int64_t{20230415};
    row.at("kind_no") = std::int64_t{-4};
    row.at("status") = std::int64_t{3};
    row.at("name") = std::string("トラクター");
    row.at("cost") = 3000000.5;
    row.at("opening_book_value") = 1250000.25;
    row.at("method") = std::int64_t{1};
    row.at("life_years") = std::int64_t{-300};
    row.at("rate") = 0.286;
    row.at("residual_pct") = std::int64_t{10};
    row.at("limit_pct") = std::int64_t{5};
    row.at("limit_amount") = std::int64_t{-123456789};
    row.at("months_used") = std::int64_t{12};
    row.at("depreciation") = 357500.0;
    row.at("extra_depreciation") = 1.5;
    row.at("closing_book_value") = 892500.0;
    row.at("disposal_date") = std::int64_t{20240229};
    row.at("lump_sum") = std::int64_t{1};
    row.at("new_method_flag") = std::int64_t{1};
    row.at("old_method_state") = std::int64_t{2};
    row.at("revised_cost") = 327680.0;
    row.at("alt_cost") = 111.0;
    row.at("compression_amount") = 200000.0;
    row.at("alt_cost_flag") = std::int64_t{513};
    row.at("rate_table_flag") = std::int64_t{1};
    row.at("compression_flag") = std::int64_t{-2};

    S_GENKA genka;
    S_GENKAHO genkaho;
    const DbStatus status = PackAsset(row, &genka, &genkaho);
    ASSERT_TRUE(status.ok()) << status.description;

    // Fields follow each other without padding, which is why a 32-bit date sits at 7 and a double
    // at 86. The name starts at 13 and has 73 bytes before the next field: 72 for text, as the
    // field checks require, and one for the terminator.
    Image g(1041);
    g.Put<std::int32_t>(7, 20230415)
        .Put<std::int8_t>(11, -4)
        .Put<std::int8_t>(12, 3)
        .PutText(13, *platform::Utf8ToCp932("トラクター"))
        .Put<double>(86, 3000000.5)
        .Put<double>(94, 1250000.25)
        .Put<std::int8_t>(102, 1)
        .Put<std::int16_t>(103, -300)
        .Put<float>(105, 0.286f)
        .Put<std::int8_t>(109, 10)
        .Put<std::int8_t>(110, 5)
        .Put<std::int32_t>(111, -123456789)
        .Put<std::int8_t>(122, 12)
        .Put<double>(139, 357500.0)
        .Put<double>(147, 1.5)
        .Put<double>(187, 892500.0)
        .Put<std::int32_t>(195, 20240229)
        .Put<std::int8_t>(970, 1);
    ExpectSameBytes(&genka, g, sizeof genka, "S_GENKA");

    // The same row also fills this second record, so one PackAsset call is checked against two
    // images.
    Image h(253);
    h.Put<std::int8_t>(7, 1)
        .Put<std::int8_t>(8, 2)
        .Put<double>(9, 327680.0)
        .Put<double>(17, 111.0)
        .Put<double>(25, 200000.0)
        .Put<std::int16_t>(59, 513)
        .Put<std::int16_t>(61, 1)
        .Put<std::int16_t>(65, -2);
    ExpectSameBytes(&genkaho, h, sizeof genkaho, "S_GENKAHO");

    AssetRow back = UnpackAsset(genka, genkaho);
    back.at("rate") = row.at("rate");  // the float keeps 0.286f, not the double 0.286
    // Compares the whole row, so a field this test never set also has to survive packing and
    // unpacking with its initial value.
    EXPECT_EQ(back, row);
    EXPECT_FLOAT_EQ(static_cast<float>(std::get<double>(UnpackAsset(genka, genkaho).at("rate"))),
                    0.286f);
}

TEST(Records, DataSetPacksIntoItsControlRecords) {
    DataSetRow row;
    row.data_id = "K1";
    row.company_name = "株式会社みどり農園";
    row.business_form = 2;
    // Each period date is split into three 16-bit numbers: 20231001 becomes 2023, 10 and 1 at
    // offsets 178, 180 and 182.
    row.period_from = 20231001;
    row.period_to = 20240331;
    row.rounding_code = 1;
    row.kind_names[0] = "建物";
    // Names are 19 bytes apart from offset 801, so index 11 lands at 801 + 209 = 1010. Filling the
    // first and a distant slot catches a wrong stride, and the gap between them must stay zero.
    row.kind_names[11] = "器具 備品";
    row.member_code = "M-0042";

    S_KANRI kanri;
    S_KANRI2 kanri2;
    S_KANRI3 kanri3;
    S_ENV env;
    ASSERT_TRUE(PackDataSet(row, &kanri, &kanri2, &kanri3, &env).ok());

    Image k(1585);
    k.PutText(9, *platform::Utf8ToCp932(row.company_name))
        .Put<std::int16_t>(178, 2023)
        .Put<std::int16_t>(180, 10)
        .Put<std::int16_t>(182, 1)
        .Put<std::int16_t>(184, 2024)
        .Put<std::int16_t>(186, 3)
        .Put<std::int16_t>(188, 31)
        .Put<std::int16_t>(493, 2)
        .PutText(801, *platform::Utf8ToCp932("建物"))
        .PutText(801 + 19 * 11, *platform::Utf8ToCp932("器具 備品"));
    ExpectSameBytes(&kanri, k, sizeof kanri, "S_KANRI");

    // The data id is written twice, here at 785 and again at the start of S_ENV.
    Image k2(2902);
    k2.PutText(785, "K1");
    ExpectSameBytes(&kanri2, k2, sizeof kanri2, "S_KANRI2");

    Image k3(796);
    k3.Put<std::int16_t>(94, 1);
    ExpectSameBytes(&kanri3, k3, sizeof kanri3, "S_KANRI3");

    Image e(2977);
    e.PutText(0, "K1").PutText(41, "M-0042");
    ExpectSameBytes(&env, e, sizeof env, "S_ENV");
}

TEST(Records, FindParamAndRowId) {
    FIND_PARAM param{};
    param.search_kind = 1;
    param.field_from = 15;
    param.field_to = 27;
    param.range_from = 0.0;
    param.range_to = 99999999999.0;
    // range_from is 0.0, whose bytes are all zero, so the image needs no Put for it.
    Image p(4302);
    p.Put<std::int16_t>(0, 1).Put<std::int16_t>(2, 15).Put<std::int16_t>(4, 27).Put<double>(
        14, 99999999999.0);
    ExpectSameBytes(&param, p, sizeof param, "FIND_PARAM");

    S_GENKA genka{};
    // The id is stored lowest byte first in the seven bytes before acquire_date. 0x0102030405060
    // splits into 60 50 40 30 20 10 00, hence 0x60 at index 0 and 0x00 at index 6.
    StoreRowId(&genka, 0x0102030405060LL);
    EXPECT_EQ(genka.lib_row_id[0], 0x60);
    EXPECT_EQ(genka.lib_row_id[6], 0x00);
    EXPECT_EQ(LoadRowId(genka), 0x0102030405060LL);
    // The unary plus passes a copy: EXPECT_EQ takes its arguments by reference, and a reference
    // can't bind to an unaligned packed field.
    EXPECT_EQ(+genka.acquire_date, 0) << "the row id stays in the library's bytes";
}

TEST(Records, FieldChecksGiveTheReason) {
    struct Case {
        const char* id;
        const char* field;
        FieldValue value;
        // Holds only a fragment of the message. The cases sit on both sides of a limit: 127 fits 8
        // bits and 128 does not, 72 bytes of name fit and 73 do not. 1e39 is past the float range
        // in rate, while 1e308 is fine for the double in cost. Date 0 is accepted, and 29 February
        // passes only in a leap year.
        const char* reason;  // empty: accepted
    } cases[] = {
        {"check-1", "kind_no", std::int64_t{127}, ""},
        {"check-2", "kind_no", std::int64_t{128}, "does not fit a signed 8-bit integer"},
        {"check-3", "life_years", std::int64_t{-32769}, "does not fit a signed 16-bit integer"},
        {"check-4", "limit_amount", std::int64_t{2147483648LL}, "signed 32-bit"},
        {"check-5", "life_years", 3.5, "expected an integer"},
        {"check-6", "rate", 1e39, "single-precision"},
        {"check-7", "cost", 1e308, ""},
        {"check-8", "acquire_date", std::int64_t{0}, ""},
        {"check-9", "acquire_date", std::int64_t{20240229}, ""},
        {"check-10", "acquire_date", std::int64_t{20230229}, "calendar date"},
        {"check-11", "disposal_date", std::int64_t{20231301}, "calendar date"},
        {"check-12", "name", std::string(72, 'a'), ""},
        {"check-13", "name", std::string(73, 'a'), "at most 72 fit"},
        {"check-14", "name", std::string("\xF0\x9F\x98\x80"), "(U+1F600) cannot be kept"},
        {"check-14b", "name", std::string("¥100"), "(U+00A5) cannot be kept in Shift_JIS"},
        {"check-15", "name", std::int64_t{1}, "expected a text"},
        {"check-16", "cost", std::string("1"), "expected a number"},
        {"check-17", "name", std::string("a\0b", 3), "NUL"},
        {"check-18", "rate", -1e39, "-1e+39 does not fit"},
    };
    for (const Case& c : cases) {
        // The lookup result is dereferenced unchecked, so each case must name an existing asset
        // field.
        const auto reason = CheckFieldValue(*FindAssetField(c.field), c.value);
        if (*c.reason == '\0') {
            EXPECT_FALSE(reason.has_value()) << c.id << ": " << reason.value_or("");
        } else {
            // ASSERT, because the next check dereferences the reason.
            ASSERT_TRUE(reason.has_value()) << c.id;
            EXPECT_NE(reason->find(c.reason), std::string::npos) << c.id << ": " << *reason;
        }
    }
}

}  // namespace
}  // namespace hostlib
