# Install layout (cmake --install) and the two packages (cpack): a .deb laid out as any Debian
# program, and a .tar.gz whose folder runs as it is.
#
# Under prefix /usr: the show in /usr/games (nitrate, and nitratew that opens a window), the
# module renderer and the capture in /usr/bin, the desktop entry, the icons, the man pages,
# the licence, the release note and the changelog under /usr/share.
#
# The .tar.gz holds the same programs flat in its folder (./nitrate, ./nitratew,
# ./nitrate-mod, ./nitrate-capture) beside the licence, the release note and the man pages.
# Its files are the install component "archive", left out of a plain cmake --install.
include(GNUInstallDirs)

set(NITRATE_GAMESDIR games CACHE STRING "Where the show goes, under the install prefix")
set(_pkg ${CMAKE_CURRENT_LIST_DIR})
set(_man_pages nitrate.6 nitrate-mod.1 nitrate-capture.1)

# Man pages and the changelog compressed as Debian wants them: gzip -9, no name or time
# stamp inside, so the same sources give the same bytes.
find_program(NITRATE_GZIP gzip REQUIRED)
set(_gz_files "")
foreach(src ${_man_pages} changelog)
  if(src STREQUAL "changelog")
    set(_in ${_pkg}/changelog)
  else()
    set(_in ${_pkg}/man/${src})
  endif()
  set(_out ${CMAKE_BINARY_DIR}/packaging/${src}.gz)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${NITRATE_GZIP} -9 -n -c ${_in} > ${_out}
    DEPENDS ${_in} VERBATIM)
  list(APPEND _gz_files ${_out})
endforeach()
add_custom_target(nitrate_docs ALL DEPENDS ${_gz_files})
# nitratew.6.gz: the window name has the same page.
add_custom_command(TARGET nitrate_docs POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E create_symlink nitrate.6.gz ${CMAKE_BINARY_DIR}/packaging/nitratew.6.gz
  VERBATIM)

set(_docdir ${CMAKE_INSTALL_DATADIR}/doc/nitrate)
set(_gz ${CMAKE_BINARY_DIR}/packaging)

# --- The installed layout ------------------------------------------------------------------
if(TARGET nitrate)
  install(TARGETS nitrate RUNTIME DESTINATION ${NITRATE_GAMESDIR} COMPONENT show)
  install(FILES ${CMAKE_BINARY_DIR}/nitratew DESTINATION ${NITRATE_GAMESDIR} COMPONENT show)
  install(FILES ${_pkg}/nitrate.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT show)
  foreach(size 32 48 64 128 256)
    install(FILES ${_pkg}/icons/nitrate-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME nitrate.png COMPONENT show)
  endforeach()
  install(FILES ${_pkg}/icons/nitrate.xpm DESTINATION ${CMAKE_INSTALL_DATADIR}/pixmaps
          COMPONENT show)
  install(FILES ${_gz}/nitrate.6.gz ${_gz}/nitratew.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6
          COMPONENT show)
endif()
foreach(tool nitrate-mod nitrate-capture)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT show)
    install(FILES ${_gz}/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT show)
  endif()
endforeach()
install(FILES ${_pkg}/copyright ${_gz}/changelog.gz DESTINATION ${_docdir} COMPONENT show)
install(FILES ${_pkg}/RELEASE.txt DESTINATION ${_docdir} RENAME release-note.txt COMPONENT show)

# --- The folder of the .tar.gz -------------------------------------------------------------
foreach(target nitrate nitrate-mod nitrate-capture)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  endif()
endforeach()
if(TARGET nitrate)
  install(FILES ${CMAKE_BINARY_DIR}/nitratew DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${_pkg}/RELEASE.txt ${_pkg}/nitrate.desktop
        DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
install(FILES ${_pkg}/icons/nitrate-256.png DESTINATION . RENAME nitrate.png COMPONENT archive
        EXCLUDE_FROM_ALL)
foreach(page ${_man_pages})
  install(FILES ${_pkg}/man/${page} DESTINATION man COMPONENT archive EXCLUDE_FROM_ALL)
endforeach()

# --- Packages --------------------------------------------------------------------------------
set(CPACK_PACKAGE_NAME nitrate)
set(CPACK_PACKAGE_VENDOR "the nitrate developers")
set(CPACK_PACKAGE_CONTACT "nitrate developers <nitrate@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "realtime audiovisual demo with tracker music")
set(CPACK_PACKAGE_DESCRIPTION
    "A self-contained demo that plays a four-channel tracker module through its own\n"
    "replay engine and software mixer and, in step with the music, shows a fixed\n"
    "choreography of grey effects: a textured tunnel, one-bit video clips, text\n"
    "strips, rotozoom feedback, blur and film-wear noise, through OpenGL.\n"
    "\n"
    "Also contains nitrate-mod, which describes and renders modules with the\n"
    "show's player, and nitrate-capture, which renders the whole show offline\n"
    "to video.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
# The .deb takes every component but "archive", the .tar.gz only "archive".
set(CPACK_PROJECT_CONFIG_FILE ${_pkg}/cpack_generator.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ffmpeg")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# The .tar.gz and its folder: nitrate-VERSION-linux-ARCH.
set(CPACK_PACKAGE_FILE_NAME "nitrate-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)
