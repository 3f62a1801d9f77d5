# Where `cmake --install` puts the program and what CPack makes of it: a Debian package whose
# run-time library dependencies dpkg-shlibdeps computes from the installed binaries.
include(GNUInstallDirs)

set(TX_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/trivex)
set(TX_PKG ${PROJECT_SOURCE_DIR}/packaging)
set(TX_GZ ${CMAKE_BINARY_DIR}/packaging)

install(TARGETS trivex trivex-sim trivex-log RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Manual pages and the Debian changelog are shipped compressed, reproducibly (no name, no time).
find_program(GZIP gzip REQUIRED)
set(tx_gz_files)
foreach(src trivex.1 trivex-sim.1 trivex-log.1 changelog)
  add_custom_command(OUTPUT ${TX_GZ}/${src}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TX_GZ}
    COMMAND ${GZIP} -9nc ${TX_PKG}/${src} > ${TX_GZ}/${src}.gz
    DEPENDS ${TX_PKG}/${src} VERBATIM)
  list(APPEND tx_gz_files ${TX_GZ}/${src}.gz)
endforeach()
add_custom_target(tx_packaging_files ALL DEPENDS ${tx_gz_files})
install(FILES ${TX_GZ}/trivex.1.gz ${TX_GZ}/trivex-sim.1.gz ${TX_GZ}/trivex-log.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TX_GZ}/changelog.gz DESTINATION ${TX_DOCDIR} RENAME changelog.Debian.gz)

file(GLOB tx_docs ${PROJECT_SOURCE_DIR}/docs/*.md ${PROJECT_SOURCE_DIR}/docs/*.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${tx_docs} ${TX_PKG}/README.Debian ${TX_PKG}/copyright
        DESTINATION ${TX_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/trivex.cfg DESTINATION ${TX_DOCDIR}/examples)

install(FILES ${TX_PKG}/trivex.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${TX_PKG}/icons/trivex.svg DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps)
# Rendered from the SVG (rsvg-convert -w N -h N) for menus that take no SVG.
foreach(size 48 256)
  install(FILES ${TX_PKG}/icons/trivex-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps RENAME trivex.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trivex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Trivex2000 developers <trivex2000@example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "operator program for a chassis dynamometer (rolling road)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Trivex2000 reads the controller box of a rolling road on a serial port,\n\
computes roller speed, tractive force, wheel and engine power and torque,\n\
records power runs and timed measurements, shows them as live curves and\n\
keeps an archive of measurements per vehicle. It also reads exhaust-gas\n\
analysers, an EOBD adapter and an air-mass meter, prints and exports CSV.\n\
The user interface is Danish and driven from the keyboard. trivex-sim\n\
simulates the rolling road for training; trivex-log reads a recording of\n\
the serial ports' traffic.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; the fonts are opened through fontconfig by family name,
# which no binary dependency shows; the icons go into the hicolor theme, whose folders and index
# that package owns.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2 | fonts-liberation, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
