// The SQLite file layer the accounting database is opened through: the system's own, except that
// a rollback journal or write-ahead log beside the database (and the log's index, "-shm") is
// opened only when nobody who may not write the database could have placed or changed it
// (platform/companion_file.h). Such a file is refused before SQLite reads a page of it, so the
// database is never changed by one.
#pragma once

namespace hostlib {

// The name to open databases with (sqlite3_open_v2's zVfs); registered on first use.
const char* GuardedVfsName();

}  // namespace hostlib
