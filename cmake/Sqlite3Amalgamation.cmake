# SQLite for the Windows build, compiled from the amalgamation that scripts/build-windows
# unpacks (checked against its pinned SHA-256) into KAV_SQLITE_AMALGAMATION_DIR. Makes the
# target kav_sqlite3.
set(KAV_SQLITE_AMALGAMATION_DIR "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS "${KAV_SQLITE_AMALGAMATION_DIR}/sqlite3.c")
    message(FATAL_ERROR "No SQLite amalgamation in '${KAV_SQLITE_AMALGAMATION_DIR}': "
                        "build with scripts/build-windows, which fetches it")
endif()
enable_language(C)
add_library(kav_sqlite3 STATIC ${KAV_SQLITE_AMALGAMATION_DIR}/sqlite3.c)
target_include_directories(kav_sqlite3 SYSTEM PUBLIC ${KAV_SQLITE_AMALGAMATION_DIR})
# The program loads no extensions and asks for no memory statistics (whose counting takes a
# lock on every allocation of the library); the vendor's code is not ours to warn about.
target_compile_definitions(kav_sqlite3 PRIVATE SQLITE_OMIT_LOAD_EXTENSION SQLITE_THREADSAFE=1
                                               SQLITE_OS_WIN=1 SQLITE_DEFAULT_MEMSTATUS=0)
target_compile_options(kav_sqlite3 PRIVATE -w)
