/*
 * Turns an access word into a salted hash for the settings table and later tests a given word
 * against it. StoreAccessWordSql and AccessWordMatches both go through HashWord, so its input
 * form, salt, colon, word, must stay as it is or words already stored stop matching.
 */
#include "hostlib/accounting_db_access_word.h"

#include <sqlite3.h>

#include <random>

#include "hostlib/accounting_db.h"
#include "hostlib/accounting_db_sql.h"
#include "hostlib/sha256.h"

namespace hostlib {
namespace {

std::string RandomSalt() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string salt;
    for (int i = 0; i < 32; ++i) {
        // Four bits of each draw pick one hex digit, so the 32 digits carry 128 bits and can stand
        // in the SQL text unquoted.
        salt.push_back(kHex[device() & 15]);
    }
    return salt;
}

std::string HashWord(std::string_view salt, std::string_view word) {
    return Sha256Hex(std::string(salt) + ":" + std::string(word));
}

}  // namespace

std::string StoreAccessWordSql(std::string_view word) {
    const std::string salt = RandomSalt();
    return "INSERT INTO settings VALUES('access_word_salt', '" + salt + "');\n" +
           "INSERT INTO settings VALUES('access_word_hash', '" + HashWord(salt, word) + "');\n";
}

bool AccessWordMatches(std::string_view word, std::string_view salt, std::string_view hash) {
    if (salt.empty() || hash.empty()) {
        return false;
    }
    const std::string given = HashWord(salt, word);
    // A length difference marks the mismatch at once, since the loop compares only the shared
    // length.
    unsigned char diff = given.size() == hash.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size() && i < hash.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ hash[i]);
    }
    return diff == 0;
}

bool AccountingDb::CheckAccessWord(std::string_view word) const {
    Statement stmt;
    if (stmt.Prepare(db_, "SELECT key, value FROM settings WHERE key LIKE 'access_word_%'") !=
        SQLITE_OK) {
        // A failed read counts as a wrong word.
        return false;
    }
    std::string salt, hash;
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const std::string key = ColumnText(stmt.get(), 0);
        (key == "access_word_salt" ? salt : hash) = ColumnText(stmt.get(), 1);
    }
    return AccessWordMatches(word, salt, hash);
}

}  // namespace hostlib
