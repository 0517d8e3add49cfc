# Desktop integration of the two editions and the Debian package.
#
# The executables install themselves from their folders; this file adds what a desktop
# needs to show and start them (menu entries, the icon in the hicolor theme, the type of
# project files) and the CPack settings that turn an install into a .deb.

if(TQV_BUILD_GUI)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza.desktop
                  ${PROJECT_SOURCE_DIR}/resources/tolvanqv-zeza-cn.desktop
            DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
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

# ---- Debian package ------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tolvanqv-zeza)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "TolvanQV-Zeza")
set(CPACK_PACKAGE_CONTACT "TolvanQV-Zeza developers <tolvanqv-zeza@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Control program of the TolvanQV-Zeza serial memory programmer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Programs serial EEPROM and flash chips in one or two TolvanQV-Zeza programmers on USB "
    "virtual serial ports. Carries the English and the Chinese edition of the windows, "
    "tolvanqv-cli for scripted production runs and tolvanqv-sim, a simulated programmer "
    "on pseudo-terminals for trying the programs without hardware.")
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
