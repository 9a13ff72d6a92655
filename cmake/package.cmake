# cmake --build build --target package: a Debian package quorvel_VERSION_ARCH.deb made by CPack
# from the install rules (cmake/install.cmake), installed under /usr. Its dependencies are
# computed by dpkg-shlibdeps from the programs and the energy K-line window's library, the
# binaries are stripped, and share/doc/quorvel holds the copyright file and the changelog that a
# Debian package carries. lintian passes on it (tests/package/package_test.sh); the overrides in
# data/package/lintian-overrides give their reasons.

set(doc_dir ${CMAKE_INSTALL_DOCDIR})
set(package_build_dir ${CMAKE_BINARY_DIR}/package-data)

# The changelog is compressed as Debian policy asks: gzip -9n (no name, no time stamp), so the
# package's bytes do not depend on when it was built.
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${package_build_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_build_dir}
  COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/data/package/changelog
          > ${package_build_dir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/data/package/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(package_changelog ALL DEPENDS ${package_build_dir}/changelog.gz)

install(FILES ${PROJECT_SOURCE_DIR}/data/package/copyright ${package_build_dir}/changelog.gz
        DESTINATION ${doc_dir})

# The manual pages, compressed the same way.
set(man_pages)
foreach(program quorvel quorvel-export quorvel-server)
  set(page ${package_build_dir}/${program}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${package_build_dir}
    COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 > ${page}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${program}.1
    COMMENT "Compressing the manual page of ${program}")
  list(APPEND man_pages ${page})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_pages})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/data/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME quorvel)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvel authors")
set(CPACK_PACKAGE_CONTACT "The Quorvel authors <quorvel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "candlestick chart viewer for Chinese stock quote files")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY quorvel)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The directory the energy K-line window's library lies in is private to the program.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${QUORVEL_PRIVATE_LIBDIR})
# The Chinese fonts the charts are drawn with, and the Chinese standard buttons.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-zenhei, fonts-arphic-ukai, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# The extended description, after the summary line that CPack puts first; CPack indents its
# lines by one blank as dpkg wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Quorvel shows the quote files that quotation software exports (one text
file of daily or intraday bars per stock) as three stacked charts: price
candles with two polynomial trend curves, the same candles with 21-bar
deviation bands, and volume. A crosshair reads the bar under the pointer,
the status bar gives the trend verdict and the bar period, and a market
scan lists the verdict of every stock of a quote directory.
.
The interface is in Simplified Chinese. The package also holds
quorvel-export, which writes the same analysis as CSV or SVG, and
quorvel-server, the companion server for the stock code table and the
energy K-line page.")

include(CPack)
