// A row of the accounting database and its values: an asset's row packed into its records as
// the ledger reader hands it out, a data set's row read into a DataSetRow, and the values of
// either bound to the statement that stores them. A stored value of the wrong kind or outside
// its field fails the read (kJetDatabaseError), naming the asset or data set and the field.
#pragma once

#include <sqlite3.h>

#include "hostlib/accounting_db.h"

namespace hostlib {

// Packs the current row of a statement selecting the row id, seq and AssetColumns().
DbStatus PackLedgerRow(sqlite3_stmt* stmt, PackedAsset* out);
// Reads the current row of a statement selecting DataSetColumns(version).
DbStatus ReadDataSetRow(sqlite3_stmt* stmt, int version, DataSetRow* row);

// Binds the asset's values (checked already) to the parameters from `first` on, in
// AssetFields() order; the texts are not copied, so the row outlives the statement's step.
void BindAssetRow(sqlite3_stmt* stmt, int first, const AssetRow& asset);
// Binds the data set's values to the parameters from `first` on, in DataSetColumns() order.
void BindDataSetRow(sqlite3_stmt* stmt, int first, const DataSetRow& row);

}  // namespace hostlib
