# Desktop integration of the two editions and the Debian package.
#
# The executables install themselves from their folders; this file adds what a desktop
# needs to show and start them (menu entries, the icon in the hicolor theme, the type of
# project files) and the CPack settings that turn an install into a .deb.

if(TQV_BUILD_GUI)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza.desktop
                  ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza-cn.desktop
                  ${PROJECT_SOURCE_DIR}/resources/tolvanqv-records.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    # What software centres list: one component per edition.
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza.metainfo.xml
                  ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza-cn.metainfo.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza-mime.xml
            DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
            RENAME tolvanqv-zeza.xml)

    set(TQV_ICON_SVG ${PROJECT_SOURCE_DIR}/resources/icons/tolvanqv-zeza.svg)
    set(TQV_ICON_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
    install(FILES ${TQV_ICON_SVG} DESTINATION ${TQV_ICON_DIR}/scalable/apps)

    # The fixed sizes are rendered from the one drawing at build time, so that they never
    # drift from it. Panels and menus that cannot scale an SVG take these.
    find_program(TQV_RSVG_CONVERT rsvg-convert)
    if(TQV_RSVG_CONVERT)
        set(TQV_ICON_PNGS)
        foreach(size 16 22 24 32 48 64 128 256)
            set(png ${PROJECT_BINARY_DIR}/icons/${size}x${size}/tolvanqv-zeza.png)
            add_custom_command(
                OUTPUT ${png}
                COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}
                COMMAND ${TQV_RSVG_CONVERT} --width=${size} --height=${size} --format=png
                        --output=${png} ${TQV_ICON_SVG}
                DEPENDS ${TQV_ICON_SVG}
                COMMENT "Rendering the ${size}x${size} icon"
                VERBATIM)
            list(APPEND TQV_ICON_PNGS ${png})
            install(FILES ${png} DESTINATION ${TQV_ICON_DIR}/${size}x${size}/apps)
        endforeach()
        add_custom_target(tqv_icons ALL DEPENDS ${TQV_ICON_PNGS})
    else()
        message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: the install "
                        "carries the scalable icon only, without its PNG sizes")
    endif()
endif()

# ---- what Debian asks of every package -----------------------------------------------
# The maintainer names the package's contact in its control data, its changelog and its
# copyright file; a line that builds its own package sets its own.
set(TQV_PACKAGE_MAINTAINER "TolvanQV-Zeza developers <packaging@tolvanqv-zeza.example>"
    CACHE STRING "Maintainer of the Debian package: \"Name <address>\"")
set(TQV_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tolvanqv-zeza)

configure_file(${PROJECT_SOURCE_DIR}/resources/copyright.in ${PROJECT_BINARY_DIR}/package/copyright @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/copyright DESTINATION ${TQV_DOC_DIR})
# The few remarks of lintian that do not apply to this package, each with its reason.
install(FILES ${PROJECT_SOURCE_DIR}/resources/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tolvanqv-zeza)

# A native package's changelog, compressed as Debian wants it: at the highest level and
# without a time stamp, so the same sources give the same file.
find_program(TQV_GZIP gzip REQUIRED)
configure_file(${PROJECT_SOURCE_DIR}/resources/changelog.in ${PROJECT_BINARY_DIR}/package/changelog @ONLY)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/package/changelog.gz
    COMMAND ${TQV_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/package/changelog
    DEPENDS ${PROJECT_BINARY_DIR}/package/changelog
    COMMENT "Compressing the changelog"
    VERBATIM)
add_custom_target(tqv_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/package/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/package/changelog.gz DESTINATION ${TQV_DOC_DIR})

# A manual page for each program, made from its own --help and --version by help2man
# whenever the program is built, so a page never describes an older program.
find_program(TQV_HELP2MAN help2man)
set(TQV_MAN_PAGES)
function(tqv_man_page target name)
    if(NOT TARGET ${target})
        return()
    endif()
    set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
                ${TQV_HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${name}
                --output=${page} $<TARGET_FILE:${target}>
        COMMAND ${TQV_GZIP} -9nf ${page}
        DEPENDS ${target}
        COMMENT "Writing the manual page of ${target}"
        VERBATIM)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    set(TQV_MAN_PAGES ${TQV_MAN_PAGES} ${page}.gz PARENT_SCOPE)
endfunction()
if(TQV_HELP2MAN)
    tqv_man_page(TolvanQV_ZEZA "the TolvanQV-Zeza flash programmer windows, English edition")
    tqv_man_page(TolvanQV_ZEZA_CN "the TolvanQV-Zeza flash programmer windows, Chinese edition")
    tqv_man_page(tolvanqv-cli "run TolvanQV-Zeza programmer operations from the command line")
    tqv_man_page(tolvanqv-sim "simulated TolvanQV-Zeza programmers on pseudo-terminals")
    tqv_man_page(tolvanqv-records "the production records of the TolvanQV-Zeza programmers in a window")
    add_custom_target(tqv_man_pages ALL DEPENDS ${TQV_MAN_PAGES})
else()
    message(WARNING "help2man (Debian package help2man) not found: the install carries no manual pages")
endif()

# ---- Debian package ------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvanqv-zeza)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TolvanQV-Zeza")
set(CPACK_PACKAGE_CONTACT "${TQV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TQV_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control program of the TolvanQV-Zeza serial memory programmer")
# CPack puts the summary above it. Lines of at most 80 characters, as the package tools
# show them; an empty line separates paragraphs.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Programs serial EEPROM and flash chips (SPI NOR flash, I2C, SPI and Microwire\n"
    "EEPROMs) in one or two TolvanQV-Zeza programmers attached to USB virtual\n"
    "serial ports: load an image, choose the chip, press Auto and watch both\n"
    "channels, with every step, result and error written to a log.\n"
    "\n"
    "The package carries the English and the Chinese edition of the windows,\n"
    "tolvanqv-cli, which runs the same operations from the command line for test\n"
    "jigs and production scripts, tolvanqv-records, a window on the production\n"
    "records with their yield per hour, and tolvanqv-sim, simulated programmers on\n"
    "pseudo-terminals for trying the programs without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the executables link (Qt, the C++ runtime) become the Depends line.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads its SQL drivers as plug-ins, which no linked library names: the embedded
# record database needs the SQLite one; a line's shared database the PostgreSQL one.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql")
# The menus, the icon cache and the MIME database pick up the new files through the
# dpkg triggers of desktop-file-utils, hicolor-icon-theme and shared-mime-info.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
include(CPack)
