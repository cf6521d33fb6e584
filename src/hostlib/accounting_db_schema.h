// The SQLite schema of the accounting database, built from the asset and data-set field
// tables: the tables a new database gets, the column lists the statements name, and the
// upgrade of an older version.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <string>

#include "hostlib/accounting_db.h"

namespace hostlib {

// The schema of version kSchemaVersion with its application id and version.
std::string SchemaSql();

// The asset columns in AssetFields() order, joined by ", ".
std::string AssetColumns();
// The column of entry i of a data-set field.
std::string DataSetColumn(const DataSetField& field, std::size_t i);
// The data-set columns a database of the schema version has, in DataSetFields() order,
// joined by ", ".
std::string DataSetColumns(int version);
std::size_t DataSetColumnCount(int version);
// Whether a database of the schema version has the field's columns.
inline bool HasColumns(const DataSetField& field, int version) {
    return field.since <= version;
}

// Brings a database of an older version to kSchemaVersion inside the caller's transaction:
// the columns it lacks, 0 or empty for every data set.
bool UpgradeSchema(sqlite3* db, int version);

}  // namespace hostlib
