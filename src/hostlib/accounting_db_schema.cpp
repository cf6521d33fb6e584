/*
 * Generates the SQL for the accounting database from two field tables, so that a field added to a
 * table reaches both the schema and the column lists. The lists follow table order, which the code
 * that binds and reads rows by position relies on. A data-set field carries the version it first
 * appeared in; that version decides which columns an older database is asked for and which ones
 * the upgrade adds.
 */
#include "hostlib/accounting_db_schema.h"

namespace hostlib {
namespace {

// The defaults let UpgradeSchema add these columns to a table with rows: SQLite refuses to add a
// NOT NULL column without a non-null default.
const char* SqlType(FieldType type) {
    switch (type) {
        case FieldType::Float:
        case FieldType::Double:
            return "REAL NOT NULL DEFAULT 0";
        case FieldType::Text:
            return "TEXT NOT NULL DEFAULT ''";
        default:
            return "INTEGER NOT NULL DEFAULT 0";
    }
}

// Every column of the data-set field as "name TYPE", each between before and after.
std::string DataSetColumnDefinitions(const DataSetField& field, const char* before,
                                     const char* after) {
    // The first field is the data set's key.
    const bool key = &field == DataSetFields().data();
    // The key test above compares addresses, so a copied DataSetField would lose its UNIQUE
    // constraint.
    std::string sql;
    for (std::size_t i = 0; i < field.count; ++i) {
        sql += before + DataSetColumn(field, i) + " " +
               (key ? "TEXT NOT NULL UNIQUE" : SqlType(field.type)) + after;
    }
    return sql;
}

}  // namespace

std::string SchemaSql() {
    std::string sql =
        "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
        "CREATE TABLE data_sets(\n"
        "  id INTEGER PRIMARY KEY";
    for (const DataSetField& field : DataSetFields()) {
        sql += DataSetColumnDefinitions(field, ",\n  ", "");
    }
    sql +=
        ");\n"
        "CREATE TABLE assets(\n"
        "  id INTEGER PRIMARY KEY,\n"
        "  set_id INTEGER NOT NULL REFERENCES data_sets(id),\n"
        "  seq INTEGER NOT NULL,\n";
    for (const AssetField& field : AssetFields()) {
        sql += "  " + std::string(field.name) + " " + SqlType(field.type) + ",\n";
    }
    // Two assets of one data set cannot share a seq; different sets may reuse it.
    sql += "  UNIQUE(set_id, seq));\n";
    sql += "PRAGMA application_id = " + std::to_string(kApplicationId) + ";\n";
    sql += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";\n";
    return sql;
}

std::string AssetColumns() {
    std::string columns;
    for (const AssetField& field : AssetFields()) {
        columns += (columns.empty() ? "" : ", ") + std::string(field.name);
    }
    return columns;
}

// A repeated field gets numbered columns from 0, such as kind_name_0 and kind_name_1; a field with
// count 1 keeps its bare name.
std::string DataSetColumn(const DataSetField& field, std::size_t i) {
    return field.count == 1 ? std::string(field.name)
                            : std::string(field.name) + "_" + std::to_string(i);
}

std::string DataSetColumns(int version) {
    std::string columns;
    for (const DataSetField& field : DataSetFields()) {
        if (HasColumns(field, version)) {
            for (std::size_t i = 0; i < field.count; ++i) {
                columns += (columns.empty() ? "" : ", ") + DataSetColumn(field, i);
            }
        }
    }
    return columns;
}

std::size_t DataSetColumnCount(int version) {
    std::size_t count = 0;
    for (const DataSetField& field : DataSetFields()) {
        count += HasColumns(field, version) ? field.count : 0;
    }
    return count;
}

bool UpgradeSchema(sqlite3* db, int version) {
    std::string sql;
    for (const DataSetField& field : DataSetFields()) {
        if (!HasColumns(field, version)) {
            sql += DataSetColumnDefinitions(field, "ALTER TABLE data_sets ADD COLUMN ", ";\n");
        }
    }
    // Written even when no column is missing.
    sql += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace hostlib
