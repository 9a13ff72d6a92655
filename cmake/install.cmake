# cmake --install: the programs into bin, their data into share/quorvel, the icon into the
# hicolor theme, the desktop entry into share/applications, the AppStream metadata into
# share/metainfo and the bash completions into share/bash-completion/completions (the manual
# pages and the package's documents: cmake/package.cmake).
#
# An installed copy cannot write its bin folder, so it keeps set.ini and quorvel.ini in
# $XDG_CONFIG_HOME/quorvel and dm.txt and moban.jpg in $XDG_DATA_HOME/quorvel, seeded from
# share/quorvel on first start (src/app/program_dir.h). The sample quote files go to share/quorvel/sample-quotes, which the
# set.ini written into that directory at the first start names as the quote directory.

install(TARGETS quorvel-server quorvel-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(QUORVEL_BUILD_GUI)
  install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The energy K-line window's library, which quorvel loads from there on first use.
  install(TARGETS quorvel_obv LIBRARY DESTINATION ${QUORVEL_PRIVATE_LIBDIR})

  # The data made afresh for installing, not taken from the program directory of the build,
  # where a developer's own quorvel.ini or set.ini may lie.
  set(install_data_dir ${CMAKE_BINARY_DIR}/install-data)
  set(install_data_files ${install_data_dir}/dm.txt ${install_data_dir}/moban.jpg
                         ${install_data_dir}/quorvel.ini)
  add_custom_command(OUTPUT ${install_data_files}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${install_data_dir}
    COMMAND quorvel-sample-data ${install_data_dir} > /dev/null
    DEPENDS quorvel-sample-data
    COMMENT "Data files to install in ${install_data_dir}")
  add_custom_target(install_data ALL DEPENDS ${install_data_files})

  set(data_dir ${CMAKE_INSTALL_DATADIR}/quorvel)
  install(FILES ${install_data_files} DESTINATION ${data_dir})
  install(DIRECTORY ${install_data_dir}/ DESTINATION ${data_dir}/sample-quotes
          FILES_MATCHING PATTERN "*.txt" PATTERN "dm.txt" EXCLUDE)

  set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  foreach(size IN LISTS QUORVEL_ICON_SIZES)
    install(FILES ${QUORVEL_ICON_DIR}/quorvel-${size}.png
            DESTINATION ${icon_theme}/${size}x${size}/apps RENAME quorvel.png)
  endforeach()
  install(FILES ${QUORVEL_ICON_SVG} DESTINATION ${icon_theme}/scalable/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/data/org.quorvel.quorvel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/data/org.quorvel.quorvel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${PROJECT_SOURCE_DIR}/data/completion/quorvel
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endif()

# The bash completions of the two programs built in every configuration.
foreach(program quorvel-export quorvel-server)
  install(FILES ${PROJECT_SOURCE_DIR}/data/completion/${program}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
endforeach()
