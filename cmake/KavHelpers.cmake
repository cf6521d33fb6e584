# Small helpers shared by the folder CMakeLists.

# kav_library(NAME FOLDER [DEPS ...]): one library target per source folder, its sources
# being the folder's .cpp files; public headers are included as "folder/header.h".
function(kav_library name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    kav_strict_warnings(${name})
endfunction()

# kav_program(NAME SOURCE [DEPS ...]): a thin executable placed in the program folder.
function(kav_program name source)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KAV_PROG_DIR})
    kav_strict_warnings(${name})
endfunction()

# kav_test(NAME [DEPS ...] [POSIX_ONLY FILE...] [POSIX_ONLY_TESTS PATTERN...]): one test
# program per tests/ folder, each TEST a ctest. The POSIX_ONLY files and the tests matching
# the POSIX_ONLY_TESTS patterns (Suite.Name, '*' allowed) test what only Linux has (fork,
# signals, flock, mounts, sockets, its tools, the XDG folders, '/' paths); they are left out
# of the Windows build, which adds the folder's win32/*.cpp: the tests of the Windows services.
function(kav_test name)
    cmake_parse_arguments(ARG "" "" "DEPS;POSIX_ONLY;POSIX_ONLY_TESTS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(WIN32)
        foreach(f IN LISTS ARG_POSIX_ONLY)
            list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${f})
        endforeach()
        file(GLOB win32_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/win32/*.cpp)
        list(APPEND sources ${win32_sources})
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} test_support GTest::gtest_main GTest::gmock)
    kav_strict_warnings(${name})
    target_compile_definitions(${name} PRIVATE
        KAV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KAV_PROG_DIR="${KAV_PROG_DIR}")
    # Under Wine the first program also waits for the Wine prefix being made.
    set(discovery_timeout 60)
    if(WIN32)
        set(discovery_timeout 600)
    endif()
    set(filter "")
    if(WIN32 AND ARG_POSIX_ONLY_TESTS)
        list(JOIN ARG_POSIX_ONLY_TESTS ":" excluded)
        set(filter TEST_FILTER "-${excluded}")
    endif()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         DISCOVERY_TIMEOUT ${discovery_timeout} ${filter})
endfunction()

# kav_rate_table(TSV OUT SYMBOL [TYPE]): turns a published rate table (life and its rates, in
# the columns of the file) into a C++ source holding `const TYPE SYMBOL[]` (default RateRow)
# for lives 0 to 101.
function(kav_rate_table tsv out symbol)
    set(type RateRow)
    if(ARGC GREATER 3)
        set(type ${ARGV3})
    endif()
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DTSV=${tsv} -DOUT=${out} -DSYMBOL=${symbol} -DTYPE=${type}
                -P ${PROJECT_SOURCE_DIR}/cmake/RateTable.cmake
        DEPENDS ${tsv} ${PROJECT_SOURCE_DIR}/cmake/RateTable.cmake
        COMMENT "Building rate table ${symbol} from ${tsv}")
endfunction()

# kav_strict_warnings(TARGET...): the stricter warnings every target of ours is kept free of
# (kav_library, kav_program and kav_test give them; other targets call it), besides
# -Wall -Wextra: a name that hides another (-Wshadow), a conversion that may change a value
# without a cast saying so (-Wconversion) and a C-style cast (-Wold-style-cast). The g++ builds
# (Linux and MinGW) judge them; clang's -Wconversion also takes in every sign conversion,
# which the fuzz build, the only one with clang, does not judge.
function(kav_strict_warnings)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    foreach(target IN LISTS ARGN)
        target_compile_options(${target} PRIVATE -Wshadow -Wconversion -Wold-style-cast)
    endforeach()
endfunction()
