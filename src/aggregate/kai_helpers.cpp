// The value formatting helpers of the aggregator: the asset-kind name table (is the data set's
// name of a kind one of the tax forms' standard kind names?) and the era-date conversion.
#include <array>
#include <cstring>
#include <new>
#include <string>

#include "aggregate/kavhjn_g_kai.h"
#include "hostlib/globals.h"
#include "hostlib/ymd.h"
#include "platform/text.h"

namespace {

constexpr const char* kMsgMemory = "ﾒﾓﾘが不足しています。";

constexpr std::size_t kStdKindCount = 17;
constexpr std::size_t kKindNameMax = sizeof(KIND_TABLE_ENTRY::name) - 1;  // 12 bytes

// The standard kind names of the tax forms in CP932, converted once from this file's UTF-8.
const std::array<std::string, kStdKindCount>& StdKindNames() {
    static const std::array<std::string, kStdKindCount> names = [] {
        static constexpr const char* kUtf8[kStdKindCount] = {
            "建物",       "建物附属設備", "構築物", "改装費",     "機械装置", "船舶",
            "車両運搬具", "器具備品",     "工具",   "航空機",     "権利金",   "借地権",
            "出資金",     "役員貸付金",   "創業費", "試験研究費", "保証金"};
        std::array<std::string, kStdKindCount> out;
        for (std::size_t i = 0; i < kStdKindCount; ++i) {
            out[i] = platform::Utf8ToCp932(kUtf8[i]).value_or(std::string());
        }
        return out;
    }();
    return names;
}

bool IsStdKindName(std::string_view cp932) {
    for (const std::string& name : StdKindNames()) {
        if (!name.empty() && cp932 == name) {
            return true;
        }
    }
    return false;
}

}  // namespace

int CKavHjn_G_Kai::MakeKindTable(const S_KANRI& kanri) {
    kind_table.reset(new (std::nothrow) KIND_TABLE_ENTRY[kKindCount]());
    if (!kind_table) {
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return 0;
    }
    for (int i = 0; i < kKindCount; ++i) {
        // The entry is copied with a NUL after its 19 bytes, so a name without its NUL ends
        // there and never runs into the next entry.
        char entry[kKindNameWidth + 1] = {};
        std::memcpy(entry, kanri.kind_names[i], kKindNameWidth);
        char stripped[kKindNameWidth + 1] = {};
        StripSpaces(entry, stripped);
        const std::string_view name(stripped);
        // A name longer than any standard one is not kept: it could not be printed whole.
        if (name.size() > kKindNameMax) {
            continue;
        }
        platform::SetField(kind_table[i].name, name);
        kind_table[i].recognised = IsStdKindName(name) ? 1 : 0;
    }
    return 1;
}

std::int32_t CKavHjn_G_Kai::IsStdKind(const S_GENKA& genka) const {
    if (!kind_table || genka.kind_no < 0 || genka.kind_no >= kKindCount) {
        return 0;
    }
    return kind_table[genka.kind_no].recognised;
}

void CKavHjn_G_Kai::StripSpaces(const char* source, char* destination) {
    // destination must hold the source's length and a NUL. Characters are judged walking
    // from the start, so a trail byte is never taken for a lead byte or a space.
    std::size_t out = 0;
    for (std::size_t i = 0; source[i] != '\0';) {
        const auto lead = static_cast<unsigned char>(source[i]);
        if (platform::IsSjisLeadByte(lead)) {
            const auto trail = static_cast<unsigned char>(source[i + 1]);
            if (trail == '\0') {
                break;  // a lead byte without its second byte is no character: dropped
            }
            if (!(lead == 0x81 && trail == 0x40)) {  // the full-width space
                destination[out++] = source[i];
                destination[out++] = source[i + 1];
            }
            i += 2;
        } else {
            if (lead != 0x20) {
                destination[out++] = source[i];
            }
            ++i;
        }
    }
    destination[out] = '\0';
}

void CKavHjn_G_Kai::ConvWarekiDate(std::int32_t date, std::string* era_name, short* year,
                                   short* month, short* day) const {
    short era_year = 0;
    short era_month = 0;
    short era_day = 0;
    short era_no = 0;
    // Wider than the library's at most 4 bytes, so that whatever it gives arrives whole.
    char name[64] = {};
    if (g_ymd != nullptr) {
        g_ymd->ConvWareki(date, &era_year, &era_month, &era_day, &era_no);
        g_ymd->GetWarekiName(date, name);
    }
    if (era_name != nullptr) {
        *era_name = platform::FieldText(name);
    }
    if (year != nullptr) {
        *year = era_year;
    }
    if (month != nullptr) {
        *month = era_month;
    }
    if (day != nullptr) {
        *day = era_day;
    }
}

int CKavHjn_G_Kai::ConvWarekiDate(std::int32_t date, char (&era_name)[5], short* year, short* month,
                                  short* day) const {
    std::string name;
    ConvWarekiDate(date, &name, year, month, day);
    return platform::SetField(era_name, name) ? 1 : 0;
}
