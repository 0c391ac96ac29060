# Installing into a prefix, and the Debian package built from that install.

include(GNUInstallDirs)

install(TARGETS larkspen RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES resources/${LARKSPEN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${LARKSPEN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/icons/larkspen-vorel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${LARKSPEN_APP_ID}.svg)
foreach(size 16 22 24 32 48 64 128 256)
  install(FILES resources/icons/larkspen-vorel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${LARKSPEN_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME larkspen-vorel)
set(CPACK_PACKAGE_VENDOR "Kelbrook Crafts")
set(CPACK_PACKAGE_CONTACT "Kelbrook Crafts <larkspen-vorel@kelbrook-crafts.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "personal records in one encrypted file")
set(CPACK_PACKAGE_DESCRIPTION
  "Larkspen Vorel keeps personal records: notes with contact fields, links, web logins,
a picture and stored documents, with categories, searches, HTML export, reminders,
automatic web login and form-fill sets, all in one SQLCipher-encrypted database.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelbrook-crafts.example/larkspen-vorel")
# Libraries the executable links come from dpkg-shlibdeps (Qt 6, SQLCipher,
# libsodium); the ones below are loaded at run time, so it cannot see them:
# Qt's X11 platform plugin (qt6-qpa-plugins) and its Wayland one (qt6-wayland,
# for Debian's default GNOME session), and the browser engine's helper process.
# SQLCipher keeps its library name across the file-format change of version 4,
# so the version that reads this program's files (bookworm-backports) is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland, libqt6webenginecore6-bin, libsqlcipher1 (>= 4.6)")
# Metric-compatible stand-ins for the fonts the windows ask for by name, and
# the word list passphrases are made from.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, wamerican")
include(CPack)
