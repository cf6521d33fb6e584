#include "hostlib/guarded_vfs.h"

#include <sqlite3.h>

#include <string>

#include "platform/companion_file.h"

namespace hostlib {
namespace {

constexpr const char* kName = "kav-guarded";

sqlite3_vfs* Base(sqlite3_vfs* vfs) {
    return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// Opens the file through the system's layer; a journal or log only when it may be used, and
// only while its name still holds that file once opened.
int GuardedOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* base = Base(vfs);
    if (name == nullptr || (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) == 0) {
        return base->xOpen(base, name, file, flags, out_flags);
    }
    // A journal opened without being made is one to roll back into the database.
    const bool play_back =
        (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 && (flags & SQLITE_OPEN_CREATE) == 0;
    const std::string database = sqlite3_filename_database(name);
    const platform::CompanionCheck check =
        platform::CompanionCheck::Before(database, name, play_back);
    // The log's index (opened by SQLite itself, not through this layer) is looked at with it.
    const bool index_ok = (flags & SQLITE_OPEN_WAL) == 0 ||
                          platform::CompanionCheck::Before(database, database + "-shm", false).ok();
    if (!check.ok() || !index_ok) {
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    const int rc = base->xOpen(base, name, file, flags, out_flags);
    if (rc == SQLITE_OK && !check.StillAllowed()) {
        if (file->pMethods != nullptr) {
            file->pMethods->xClose(file);
        }
        file->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    return rc;
}

// The rest is the system's layer's own.
int Delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
    return Base(vfs)->xDelete(Base(vfs), name, sync_dir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    return Base(vfs)->xAccess(Base(vfs), name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    return Base(vfs)->xFullPathname(Base(vfs), name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) {
    return Base(vfs)->xDlOpen(Base(vfs), name);
}
void DlError(sqlite3_vfs* vfs, int size, char* out) {
    Base(vfs)->xDlError(Base(vfs), size, out);
}
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    return Base(vfs)->xDlSym(Base(vfs), handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) {
    Base(vfs)->xDlClose(Base(vfs), handle);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
    return Base(vfs)->xRandomness(Base(vfs), size, out);
}
int VfsSleep(sqlite3_vfs* vfs, int microseconds) {
    return Base(vfs)->xSleep(Base(vfs), microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
    return Base(vfs)->xCurrentTime(Base(vfs), out);
}
int VfsGetLastError(sqlite3_vfs* vfs, int size, char* out) {
    return Base(vfs)->xGetLastError ? Base(vfs)->xGetLastError(Base(vfs), size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    return Base(vfs)->xCurrentTimeInt64(Base(vfs), out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
    return Base(vfs)->xSetSystemCall(Base(vfs), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
    return Base(vfs)->xGetSystemCall(Base(vfs), name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
    return Base(vfs)->xNextSystemCall(Base(vfs), name);
}

// The guarded layer over the default one, registered once (not as the default).
sqlite3_vfs* Register() {
    sqlite3_initialize();
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    static sqlite3_vfs vfs{};
    vfs.iVersion = base->iVersion < 3 ? base->iVersion : 3;
    vfs.szOsFile = base->szOsFile;
    vfs.mxPathname = base->mxPathname;
    vfs.zName = kName;
    vfs.pAppData = base;
    vfs.xOpen = GuardedOpen;
    vfs.xDelete = Delete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    // A layer built without extension loading has none of these.
    vfs.xDlOpen = base->xDlOpen ? DlOpen : nullptr;
    vfs.xDlError = base->xDlError ? DlError : nullptr;
    vfs.xDlSym = base->xDlSym ? DlSym : nullptr;
    vfs.xDlClose = base->xDlClose ? DlClose : nullptr;
    vfs.xRandomness = Randomness;
    vfs.xSleep = VfsSleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = VfsGetLastError;
    if (vfs.iVersion >= 2) {
        vfs.xCurrentTimeInt64 = base->xCurrentTimeInt64 ? CurrentTimeInt64 : nullptr;
    }
    if (vfs.iVersion >= 3) {
        vfs.xSetSystemCall = base->xSetSystemCall ? SetSystemCall : nullptr;
        vfs.xGetSystemCall = base->xGetSystemCall ? GetSystemCall : nullptr;
        vfs.xNextSystemCall = base->xNextSystemCall ? NextSystemCall : nullptr;
    }
    sqlite3_vfs_register(&vfs, 0);
    return &vfs;
}

}  // namespace

const char* GuardedVfsName() {
    static const sqlite3_vfs* const registered = Register();
    return registered->zName;
}

}  // namespace hostlib
