// A deterministic synthetic fixed-asset ledger written straight into a new accounting
// database: one data set "B1" of N assets with a farm's mix of depreciation methods, kinds,
// acquisition dates, disposals, compression entries and lump-sum assets. The same N always
// gives the same database contents (a fixed-seed generator, no clock, no randomness).
// With a number of data sets S, an accounting office's database instead: data sets B0001 to
// B<S> (companies 農事組合法人ベンチ農場0001 ...), each of N assets from a seed of its own.
//
// The schema and the access word ("TOBI") come from AccountingDb::Create; the rows go in
// through one prepared statement inside one transaction, so a million assets take seconds.
//
// Usage: bench_gen_ledger DATABASE ASSETS [DATA_SETS]   (the database file must not exist yet)
// Errors: a message on stderr and exit status 1.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "hostlib/accounting_db.h"
#include "hostlib/ymd.h"

namespace {

// The fiscal period of the data set, and its first day as a number.
constexpr std::int64_t kPeriodFrom = 20230401;
constexpr std::int64_t kPeriodTo = 20240331;

// A small fixed-seed generator (SplitMix64): the same sequence on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from lo to hi, both included.
    std::int64_t Between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // True with the given chance in percent.
    bool Percent(int chance) { return static_cast<int>(Next() % 100) < chance; }

private:
    std::uint64_t state_;
};

// A calendar date yyyymmdd between two years (days 1 to 28, so every month has it).
std::int64_t DateIn(Random& random, int first_year, int last_year) {
    return random.Between(first_year, last_year) * 10000 + random.Between(1, 12) * 100 +
           random.Between(1, 28);
}

// A date inside the current period.
std::int64_t DateInPeriod(Random& random) {
    const std::int64_t month = random.Between(0, 11);  // April 2023 .. March 2024
    const std::int64_t year = month < 9 ? 2023 : 2024;
    return year * 10000 + ((month + 3) % 12 + 1) * 100 + random.Between(1, 28);
}

// Asset names of a farm (UTF-8, all representable in CP932), with a serial number added.
constexpr const char* kNames[] = {
    "トラクター（75馬力）",
    "ｺﾝﾊﾞｲﾝ（6条刈・グレンタンク付）",
    "田植機（8条植）",
    "穀物乾燥機（循環式45石）",
    "鉄骨ハウス（暖房設備付）",
    "軽トラック（4WD）",
    "農機具格納庫（鉄骨造）",
    "農業用水路（コンクリート造）",
    "かんがい用パイプライン",
    "事務所エアコン",
    "動力噴霧器",
    "ノートパソコン",
    "かき樹（富有柿・成園）",
    "育苗ハウス（交付金事業）",
    "防除用動力散布機",
    "小型精米機",
    "選果機 No.",
    "Rice polisher ",
    "共同選果場負担金",
    "①号畜舎（髙橋牧場）",
};

// What one asset is: a value per column of the assets table, bound in AssetFields() order.
struct Asset {
    std::int64_t acquire_date = 0, kind_no = 0, status = 0;
    std::string name;
    double cost = 0, opening_book_value = 0;
    std::int64_t method = 0, life_years = 0;
    double rate = 0;
    std::int64_t residual_pct = 0, limit_pct = 0, limit_amount = 0, months_used = 12;
    double depreciation = 0, extra_depreciation = 0, closing_book_value = 0;
    std::int64_t disposal_date = 0, lump_sum = 0;
    std::int64_t new_method_flag = 0, old_method_state = 0;
    double revised_cost = 0, alt_cost = 0, compression_amount = 0;
    std::int64_t alt_cost_flag = 0, rate_table_flag = 0, compression_flag = 0;
};

// Asset i of the ledger. The mix: 45 % straight line, 30 % declining balance, 5 % deferred
// assets, 8 % small-amount assets, 9 % lump-sum assets, 3 % land (never listed).
Asset MakeAsset(Random& random, std::int64_t i) {
    Asset a;
    a.name = std::string(kNames[random.Next() % std::size(kNames)]) + std::to_string(i + 1);
    const int pick = static_cast<int>(random.Next() % 100);
    static constexpr std::int64_t kDepreciableKinds[] = {0, 1, 2, 4, 6, 7, 9};
    a.kind_no = kDepreciableKinds[random.Next() % std::size(kDepreciableKinds)];
    a.cost = static_cast<double>(random.Between(100, 50000) * 1000);
    a.life_years = random.Between(2, 50);
    a.rate = 1.0 / static_cast<double>(a.life_years);
    const bool acquired_now = random.Percent(15);
    a.acquire_date = acquired_now ? DateInPeriod(random) : DateIn(random, 1995, 2023);
    if (a.acquire_date >= kPeriodFrom) {
        a.months_used = random.Between(1, 12);
    } else {
        a.acquire_date = std::min<std::int64_t>(a.acquire_date, 20230328);
        a.opening_book_value = static_cast<double>(random.Between(0, 100)) * a.cost / 100;
    }
    a.new_method_flag = a.acquire_date >= 20070401 ? 1 : 0;
    if (pick < 45) {
        a.method = 1;
        if (a.new_method_flag == 0) {
            a.residual_pct = 10;
            a.limit_pct = 5;
        }
    } else if (pick < 75) {
        a.method = 0;
        a.rate = 2.0 / static_cast<double>(a.life_years);
        a.rate_table_flag = a.new_method_flag;
        a.revised_cost = a.opening_book_value / 2;
    } else if (pick < 80) {
        a.method = 2;
        a.kind_no = 8;
        a.life_years = 5;
        a.rate = 0.2;
    } else if (pick < 88) {
        a.method = 3;
        a.cost = static_cast<double>(random.Between(100, 299) * 1000);
    } else if (pick < 97) {
        a.method = 2;
        a.lump_sum = 1;
        a.life_years = 3;
        a.cost = static_cast<double>(random.Between(100, 199) * 1000);
        a.acquire_date = DateIn(random, 2018, 2023);
        a.acquire_date = std::min<std::int64_t>(a.acquire_date, 20240328);
        a.months_used = 12;
    } else {
        a.method = 1;
        a.kind_no = 10;  // land
    }
    a.depreciation = std::floor(std::min(a.cost * a.rate, a.opening_book_value + a.cost / 2));
    if (random.Percent(3)) {
        a.extra_depreciation = std::floor(a.cost / 10);
    }
    a.closing_book_value = std::max(0.0, a.opening_book_value - a.depreciation);
    if (random.Percent(3) && a.acquire_date < kPeriodFrom) {
        a.status = random.Percent(50) ? 3 : 4;
        a.disposal_date = DateInPeriod(random);
    } else if (random.Percent(1)) {
        a.status = 2;
    }
    if (random.Percent(2)) {
        a.compression_flag = 1;
        a.compression_amount = std::floor(a.cost / 4);
    }
    if (a.method == 0 || a.method == 1) {
        // Months of use are never more than the months held in the period (by the calendar),
        // which the run refuses as a record that cannot be true.
        const bool inside = a.acquire_date >= kPeriodFrom && a.acquire_date <= kPeriodTo;
        const bool left = a.status == 3 || a.status == 4;
        const int held = hostlib::CalendarMonths(
            static_cast<std::int32_t>(inside ? a.acquire_date : kPeriodFrom),
            static_cast<std::int32_t>(left ? a.disposal_date : kPeriodTo));
        a.months_used = std::min<std::int64_t>(a.months_used, held);
    }
    return a;
}

bool Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "bench_gen_ledger: %s: %s\n", sql, error ? error : "");
        sqlite3_free(error);
        return false;
    }
    return true;
}

// Binds the asset's values in the order of the insert statement (AssetFields() order).
void BindAsset(sqlite3_stmt* stmt, const Asset& a) {
    int p = 3;
    const auto i = [&](std::int64_t v) { sqlite3_bind_int64(stmt, p++, v); };
    const auto d = [&](double v) { sqlite3_bind_double(stmt, p++, v); };
    i(a.acquire_date), i(a.kind_no), i(a.status);
    sqlite3_bind_text(stmt, p++, a.name.data(), static_cast<int>(a.name.size()), SQLITE_STATIC);
    d(a.cost), d(a.opening_book_value), i(a.method), i(a.life_years);
    d(static_cast<double>(static_cast<float>(a.rate)));
    i(a.residual_pct), i(a.limit_pct), i(a.limit_amount), i(a.months_used);
    d(a.depreciation), d(a.extra_depreciation), d(a.closing_book_value);
    i(a.disposal_date), i(a.lump_sum), i(a.new_method_flag), i(a.old_method_state);
    d(a.revised_cost), d(a.alt_cost), d(a.compression_amount);
    i(a.alt_cost_flag), i(a.rate_table_flag), i(a.compression_flag);
}

constexpr const char* kAssetColumns =
    "acquire_date, kind_no, status, name, cost, opening_book_value, method, life_years, rate,"
    " residual_pct, limit_pct, limit_amount, months_used, depreciation, extra_depreciation,"
    " closing_book_value, disposal_date, lump_sum, new_method_flag, old_method_state,"
    " revised_cost, alt_cost, compression_amount, alt_cost_flag, rate_table_flag,"
    " compression_flag";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: bench_gen_ledger DATABASE ASSETS [DATA_SETS]\n");
        return 1;
    }
    const std::string path = argv[1];
    const std::int64_t count = std::strtoll(argv[2], nullptr, 10);
    const bool office = argc == 4;
    const std::int64_t sets = office ? std::strtoll(argv[3], nullptr, 10) : 1;
    if (count <= 0 || sets <= 0 || sets > 9999 || hostlib::AssetFields().size() != 26) {
        std::fprintf(stderr, "bench_gen_ledger: bad asset count or unexpected asset fields\n");
        return 1;
    }
    {
        std::unique_ptr<hostlib::AccountingDb> created;
        const hostlib::DbStatus status = hostlib::AccountingDb::Create(path, "TOBI", &created);
        if (!status) {
            std::fprintf(stderr, "bench_gen_ledger: %s\n", status.description.c_str());
            return 1;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "bench_gen_ledger: cannot open %s\n", path.c_str());
        sqlite3_close(db);
        return 1;
    }
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
    if (!Exec(db, "PRAGMA journal_mode = OFF") || !Exec(db, "PRAGMA synchronous = OFF") ||
        !Exec(db, "BEGIN")) {
        return 1;
    }
    const auto prepare = [db](const std::string& sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "bench_gen_ledger: %s\n", sqlite3_errmsg(db));
        }
        return std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>(raw, sqlite3_finalize);
    };
    const auto set_insert = prepare(
        "INSERT INTO data_sets(id, data_id, company_name, business_form, period_from,"
        " period_to, rounding_code, kind_name_0, kind_name_1, kind_name_2, kind_name_4,"
        " kind_name_6, kind_name_7, kind_name_8, kind_name_9, kind_name_10)"
        " VALUES(?1, ?2, ?3, 1, 20230401, 20240331, 0, '建物', '建物附属設備', '構築物',"
        " '機械装置', '車両運搬具', '器具備品', '繰延資産', '生物', '土地')");
    const auto insert = prepare(std::string("INSERT INTO assets(set_id, seq, ") + kAssetColumns +
                                ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13,"
                                " ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26,"
                                " ?27, ?28)");
    if (!set_insert || !insert) {
        return 1;
    }
    for (std::int64_t set = 1; set <= sets; ++set) {
        char number[24];
        std::snprintf(number, sizeof number, "%04lld", static_cast<long long>(set));
        const std::string data_id = office ? std::string("B") + number : "B1";
        const std::string company = std::string("農事組合法人ベンチ農場") + (office ? number : "");
        sqlite3_reset(set_insert.get());
        sqlite3_bind_int64(set_insert.get(), 1, set);
        sqlite3_bind_text(set_insert.get(), 2, data_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(set_insert.get(), 3, company.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(set_insert.get()) != SQLITE_DONE) {
            std::fprintf(stderr, "bench_gen_ledger: data set %s: %s\n", data_id.c_str(),
                         sqlite3_errmsg(db));
            return 1;
        }
        // The one data set of a single ledger keeps the seed it always had.
        Random random(20230401 + static_cast<std::uint64_t>(set - 1));
        for (std::int64_t i = 0; i < count; ++i) {
            const Asset asset = MakeAsset(random, i);
            sqlite3_stmt* raw = insert.get();
            sqlite3_reset(raw);
            sqlite3_bind_int64(raw, 1, set);
            sqlite3_bind_int64(raw, 2, i);
            BindAsset(raw, asset);
            if (sqlite3_step(raw) != SQLITE_DONE) {
                std::fprintf(stderr, "bench_gen_ledger: asset %lld: %s\n",
                             static_cast<long long>(i), sqlite3_errmsg(db));
                return 1;
            }
        }
    }
    return Exec(db, "COMMIT") ? 0 : 1;
}
