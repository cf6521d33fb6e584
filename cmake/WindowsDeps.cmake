# The libraries of the Windows build. Debian ships no Windows builds of them, so they are
# built here: SQLite from its pinned amalgamation, libxml2 from its pinned sources, GoogleTest
# from Debian's sources; the header-only nlohmann-json and RapidJSON are used from copies of
# the host's headers (their own CMake packages would put the host's /usr/include on the cross
# compiler's include path).
include(${CMAKE_CURRENT_LIST_DIR}/Sqlite3Amalgamation.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Libxml2Source.cmake)

set(KAV_NLOHMANN_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann-json's header folder")
set(kav_json_include ${CMAKE_BINARY_DIR}/deps/json-include)
file(COPY ${KAV_NLOHMANN_JSON_HEADERS} DESTINATION ${kav_json_include})
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${kav_json_include})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# RapidJSON (header-only) the same way, from a copy of the host's headers.
set(KAV_RAPIDJSON_HEADERS /usr/include/rapidjson CACHE PATH "RapidJSON's header folder")
set(kav_rapidjson_include ${CMAKE_BINARY_DIR}/deps/rapidjson-include)
file(COPY ${KAV_RAPIDJSON_HEADERS} DESTINATION ${kav_rapidjson_include})
add_library(kav_rapidjson INTERFACE)
target_include_directories(kav_rapidjson SYSTEM INTERFACE ${kav_rapidjson_include})

# GoogleTest and GoogleMock from their sources (which also make the names find_package(GTest)
# gives, GTest::gtest and the others).
macro(kav_windows_googletest)
    set(KAV_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's source tree")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${KAV_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL)
    foreach(lib gtest gtest_main gmock gmock_main)
        target_compile_options(${lib} PRIVATE -w)
    endforeach()
endmacro()
