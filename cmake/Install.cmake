# The Linux installation (`cmake --install BUILD --prefix P`) and its Debian package (CPack).
# The programs expect their program folder as a user's installation holds it (their
# configuration, SUPPORT.INF, ValdoDef.ini and the host program DA12.EXE beside them), so the
# folder is installed whole as P/libexec/kavhjn_g/; the usual places point into it or hold
# what it points to:
#   P/bin/                 kavhjn_g, kavjet, kavbatch, kavreport (links into the folder)
#   P/etc/kavhjn_g/        kavhjn_g.ini (/etc/kavhjn_g/ when P is /usr); the folder's
#                          kavhjn_g.ini is a link to it
#   P/share/kavhjn_g/      kavhjn_g.xsd, linked from the folder too
#   P/share/doc/kavhjn_g/  README.md, the Japanese guide with its pictures, NOTICES
include(GNUInstallDirs)

set(KAV_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/kavhjn_g)
set(kav_user_programs kavhjn_g kavjet kavbatch kavreport)
install(TARGETS ${kav_user_programs} kavhost RUNTIME DESTINATION ${KAV_INSTALL_PROGRAM_DIR})
install(PROGRAMS ${KAV_PROG_DIR}/DA12.EXE ${KAV_PROG_DIR}/VA12.EXE
        DESTINATION ${KAV_INSTALL_PROGRAM_DIR})
install(FILES ${KAV_PROG_DIR}/SUPPORT.INF ${KAV_PROG_DIR}/ValdoDef.ini
        DESTINATION ${KAV_INSTALL_PROGRAM_DIR})
install(FILES ${KAV_PROG_DIR}/kavhjn_g.xsd DESTINATION ${CMAKE_INSTALL_DATADIR}/kavhjn_g)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/manual-ja.md
              ${CMAKE_BINARY_DIR}/NOTICES
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual-ja DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The configuration and the links, worked out when installing, so that --prefix and DESTDIR
# (the package's staging folder) are honoured: the configuration goes to /etc for the
# prefix /usr, as the file system's rules ask, else to PREFIX/etc.
install(CODE "set(kav_ini \"${PROJECT_SOURCE_DIR}/data/prog/kavhjn_g.ini\")
set(kav_program_dir \"${KAV_INSTALL_PROGRAM_DIR}\")
set(kav_user_programs \"${kav_user_programs}\")
set(kav_datadir \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
    if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
        set(etc "/etc/kavhjn_g")
    else()
        set(etc "${CMAKE_INSTALL_PREFIX}/etc/kavhjn_g")
    endif()
    file(INSTALL DESTINATION "${etc}" TYPE FILE FILES "${kav_ini}")
    set(folder "${CMAKE_INSTALL_PREFIX}/${kav_program_dir}")
    # link NAME in FOLDER to TARGET (absolute), by a relative path; under DESTDIR as the rest.
    function(kav_link folder name target)
        file(RELATIVE_PATH relative "${folder}" "${target}")
        file(MAKE_DIRECTORY "$ENV{DESTDIR}${folder}")
        file(REMOVE "$ENV{DESTDIR}${folder}/${name}")
        file(CREATE_LINK "${relative}" "$ENV{DESTDIR}${folder}/${name}" SYMBOLIC)
        message(STATUS "Installing: $ENV{DESTDIR}${folder}/${name} -> ${relative}")
    endfunction()
    kav_link("${folder}" kavhjn_g.ini "${etc}/kavhjn_g.ini")
    kav_link("${folder}" kavhjn_g.xsd "${CMAKE_INSTALL_PREFIX}/${kav_datadir}/kavhjn_g/kavhjn_g.xsd")
    foreach(program IN LISTS kav_user_programs)
        kav_link("${CMAKE_INSTALL_PREFIX}/bin" ${program} "${folder}/${program}")
    endforeach()
]])

# The Debian package: cpack --config BUILD/CPackConfig.cmake (stripped programs, /usr).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kavhjn-g)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Japanese corporate-tax depreciation schedules from an agricultural bookkeeping database")
set(CPACK_PACKAGE_CONTACT "kavhjn_g maintainers <kavhjn-g@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# The configuration is the administrator's: an upgrade keeps an edited one.
file(WRITE ${CMAKE_BINARY_DIR}/deb/conffiles "/etc/kavhjn_g/kavhjn_g.ini\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/deb/conffiles)
include(CPack)
