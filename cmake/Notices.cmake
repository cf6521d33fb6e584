# NOTICES: the third-party notices of the code the programs contain or link, written into the
# build folder when it is configured, each licence as the code's own distribution states it:
# on Linux the Debian packages' copyright files of the system's SQLite and libxml2 (shared
# libraries) and of nlohmann-json (compiled in); on Windows, where everything is linked
# statically, the pinned SQLite and libxml2 sources' own statements, nlohmann-json's, and those
# of the MinGW-w64 runtime (its C runtime and winpthreads) and of GCC's runtime libraries.
# The installation and the Windows package ship it; a licence that cannot be found is named
# in the file as missing (the package scripts refuse such a file).
set(kav_notices ${CMAKE_BINARY_DIR}/NOTICES)
set(kav_notice_missing "NOTICE TEXT MISSING")

# kav_notice(NAME VERSION USE FILE [FROM UNTIL]): one section, the text of FILE (with FROM
# and UNTIL: from the first FROM to the end of the line that holds the next UNTIL).
function(kav_notice name version use file)
    set(text "")
    if(EXISTS "${file}")
        file(READ "${file}" text)
        if(ARGC GREATER 5)
            string(FIND "${text}" "${ARGV4}" from)
            if(from LESS 0)
                set(text "")
            else()
                string(SUBSTRING "${text}" ${from} -1 text)
                string(FIND "${text}" "${ARGV5}" until)
                string(SUBSTRING "${text}" ${until} -1 rest)
                string(FIND "${rest}" "\n" line_end)
                math(EXPR length "${until} + ${line_end}")
                string(SUBSTRING "${text}" 0 ${length} text)
            endif()
        endif()
        # A statement taken from a C comment loses the comment's "** " at its line starts.
        string(REGEX REPLACE "\n\\*\\* ?" "\n" text "${text}")
        string(STRIP "${text}" text)
    endif()
    if(text STREQUAL "")
        set(text "${kav_notice_missing}: ${file}")
    endif()
    file(APPEND ${kav_notices}
         "\n================================================================================\n"
         "${name} ${version}\n${use}\n"
         "--------------------------------------------------------------------------------\n"
         "${text}\n")
endfunction()

file(WRITE ${kav_notices}
     "kavhjn_g ${PROJECT_VERSION}: third-party notices\n\n"
     "The programs of kavhjn_g (kavhjn_g, kavjet, kavbatch, kavreport, kavhost) contain or\n"
     "use the code named below. Each section gives the code's version, how the programs use\n"
     "it, and its licence and copyright statement as its own distribution states them.\n")
set(kav_json_copyright /usr/share/doc/nlohmann-json3-dev/copyright)
if(WIN32)
    file(STRINGS ${KAV_SQLITE_AMALGAMATION_DIR}/sqlite3.h sqlite_version
         REGEX "^#define SQLITE_VERSION +\"")
    string(REGEX REPLACE ".*\"(.*)\".*" "\\1" sqlite_version "${sqlite_version}")
    file(STRINGS ${KAV_LIBXML2_SOURCE_DIR}/configure.ac xml_version
         REGEX "^m4_define\\(\\[M[A-Z]+_VERSION\\]")
    string(REGEX MATCHALL "[0-9]+\\)" xml_version "${xml_version}")
    string(REPLACE ")" "" xml_version "${xml_version}")
    list(JOIN xml_version "." xml_version)
    file(STRINGS ${KAV_NLOHMANN_JSON_HEADERS}/json.hpp json_version REGEX "version [0-9.]+$"
         LIMIT_COUNT 1)
    string(REGEX REPLACE ".*version ([0-9.]+)$" "\\1" json_version "${json_version}")
    execute_process(COMMAND dpkg-query -W -f=\${Version} mingw-w64-x86-64-dev
                    OUTPUT_VARIABLE mingw_version ERROR_QUIET)
    kav_notice("SQLite" "${sqlite_version}" "Compiled into the programs (the accounting database)."
               ${KAV_SQLITE_AMALGAMATION_DIR}/sqlite3.h "The author disclaims" "share freely")
    kav_notice("libxml2" "${xml_version}"
               "Compiled into the programs (the schema check and the schedule report)."
               ${KAV_LIBXML2_SOURCE_DIR}/Copyright)
    kav_notice("JSON for Modern C++ (nlohmann-json)" "${json_version}"
               "Compiled into the programs (the data-set files)." ${kav_json_copyright})
    kav_notice("MinGW-w64 runtime (C runtime, winpthreads)" "${mingw_version}"
               "Linked statically into every program."
               /usr/share/doc/mingw-w64-x86-64-dev/copyright)
    kav_notice("GCC runtime libraries (libstdc++, libgcc)" "${CMAKE_CXX_COMPILER_VERSION}"
               "Linked statically into every program, under the GCC Runtime Library Exception."
               /usr/share/doc/gcc-mingw-w64-base/copyright "GCC RUNTIME LIBRARY EXCEPTION"
               "requirements of the license of GCC")
else()
    kav_notice("SQLite" "${SQLITE3_VERSION}" "The system's shared library (libsqlite3)."
               /usr/share/doc/libsqlite3-0/copyright)
    kav_notice("libxml2" "${LIBXML2_VERSION_STRING}" "The system's shared library (libxml2)."
               /usr/share/doc/libxml2/copyright)
    kav_notice("JSON for Modern C++ (nlohmann-json)" "${nlohmann_json_VERSION}"
               "Compiled into the programs (the data-set files)." ${kav_json_copyright})
endif()
