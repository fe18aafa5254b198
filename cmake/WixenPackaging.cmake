# SPDX-FileCopyrightText: 2026 The Wixen developers
# SPDX-License-Identifier: MIT
#
# What `cmake --install` puts beside the binary and the icons (the desktop
# entry, the AppStream metadata, the manual page, the copyright), and the
# Debian package that `cpack -G DEB` makes of an installation under /usr.

include(GNUInstallDirs)

set(WIXEN_APP_ID io.github.wixen.Wixen)
# Whoever publishes the package puts their own name and address here.
set(WIXEN_PACKAGE_MAINTAINER "The Wixen developers <wixen@example.org>"
    CACHE STRING "The maintainer named in the Debian package and its changelog")

find_program(WIXEN_GZIP gzip REQUIRED)
set(wixen_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${wixen_packaging_dir}/changelog @ONLY)

# Debian wants manual pages and changelogs compressed; -n leaves out the name
# and time, so that the same sources give the same package.
set(wixen_compressed "")
foreach(source ${PROJECT_SOURCE_DIR}/wixen.1 ${wixen_packaging_dir}/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${wixen_packaging_dir}/${name}.gz)
    add_custom_command(
        OUTPUT ${output}
        COMMAND sh -c "\"$0\" -9n -c \"$1\" > \"$2\"" ${WIXEN_GZIP} ${source} ${output}
        DEPENDS ${source}
        COMMENT "Compressing ${name}"
        VERBATIM)
    list(APPEND wixen_compressed ${output})
endforeach()
add_custom_target(wixen_packaging_files ALL DEPENDS ${wixen_compressed})

install(FILES ${PROJECT_SOURCE_DIR}/${WIXEN_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/${WIXEN_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${wixen_packaging_dir}/wixen.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${wixen_packaging_dir}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wixen)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wixen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Wixen developers")
set(CPACK_PACKAGE_CONTACT ${WIXEN_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console host with a completing command box")
set(CPACK_PACKAGE_DESCRIPTION
    "Wixen runs your shell on a terminal of its own and shows everything it\n"
    "writes in a read-only output pane. Commands are typed into a command box\n"
    "below it, whose sorted history completes what you type. It shows colours\n"
    "and progress bars as a terminal does, finds text in the whole output and\n"
    "can serve as the desktop's x-terminal-emulator.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the binary links come from dpkg-shlibdeps; Qt's platform
# plugins are loaded at run time, so no link names their package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# xdg-open opens a file for `edit` when no editor is found.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEBIAN_PACKAGE_PROVIDES "x-terminal-emulator")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
