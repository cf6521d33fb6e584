# libxml2 for the Windows build, compiled statically from the pinned sources that
# scripts/build-windows unpacks (checked against their SHA-256) into KAV_LIBXML2_SOURCE_DIR.
# Only the parser, the tree and the schema validator are needed: no iconv, ICU, zlib, lzma,
# threads, network or catalogs (the programs convert CP932 to UTF-8 themselves and hand
# libxml2 UTF-8 only). Makes the target LibXml2::LibXml2, as find_package does on Linux.
set(KAV_LIBXML2_SOURCE_DIR "" CACHE PATH "libxml2's source tree (with its CMakeLists.txt)")
if(NOT EXISTS "${KAV_LIBXML2_SOURCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No libxml2 sources in '${KAV_LIBXML2_SOURCE_DIR}': "
                        "build with scripts/build-windows, which fetches them")
endif()
set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
foreach(feature ICONV ICU LZMA ZLIB THREADS PYTHON PROGRAMS TESTS HTTP FTP MODULES CATALOG
                DOCB LEGACY DEBUG)
    set(LIBXML2_WITH_${feature} OFF CACHE BOOL "" FORCE)
endforeach()
# Without threads its code must not see the toolchain's pthread.h either.
set(HAVE_PTHREAD_H "" CACHE INTERNAL "")
set(HAVE_LIBPTHREAD "" CACHE INTERNAL "")
add_subdirectory(${KAV_LIBXML2_SOURCE_DIR} ${CMAKE_BINARY_DIR}/deps/libxml2 EXCLUDE_FROM_ALL)
# The vendor's code is not ours to warn about.
target_compile_options(LibXml2 PRIVATE -w)
