# Install layout (cmake --install) and the two packages (cpack): a .deb laid out as any Debian
# program, and a .tar.gz whose folder runs as it is.
#
# Under prefix /usr: the show in /usr/games (nitrate, and nitratew that opens a window), the
# module renderer and the capture in /usr/bin, the desktop entry, the icons, the man pages,
# the licence, the release note and the changelog under /usr/share. Debian keeps games and
# other programs in packages of their own, so there are two .debs: nitrate (install component
# "show") and nitrate-tools (component "tools").
#
# The .tar.gz holds the same programs flat in its folder (./nitrate, ./nitratew,
# ./nitrate-mod, ./nitrate-capture) beside the licence, the release note, the icon and the man
# pages.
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
  foreach(size 16 32 48 64 128 256)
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
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
    install(FILES ${_gz}/${tool}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
endforeach()
# Every Debian package carries its licence and changelog in its own documentation folder.
install(FILES ${_pkg}/copyright ${_gz}/changelog.gz DESTINATION ${_docdir} COMPONENT show)
install(FILES ${_pkg}/RELEASE.txt DESTINATION ${_docdir} RENAME release-note.txt COMPONENT show)
if(TARGET nitrate-mod OR TARGET nitrate-capture)
  install(FILES ${_pkg}/copyright ${_gz}/changelog.gz DESTINATION ${_docdir}-tools COMPONENT tools)
endif()

# --- The folder of the .tar.gz -------------------------------------------------------------
foreach(target nitrate nitrate-mod nitrate-capture)
  if(TARGET ${target})
    install(TARGETS ${target} RUNTIME DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
  endif()
endforeach()
if(TARGET nitrate)
  install(FILES ${CMAKE_BINARY_DIR}/nitratew DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()
# No desktop entry here: its Exec line can only name a program on the PATH or by an absolute
# path, neither of which an unpacked folder has; the folder's programs are started as ./nitrate.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${_pkg}/RELEASE.txt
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
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_SOURCE_GENERATOR "")
# The .debs take the components "show" and "tools", the .tar.gz only "archive".
set(CPACK_PROJECT_CONFIG_FILE ${_pkg}/cpack_generator.cmake)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
# Library dependencies come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_SHOW_PACKAGE_NAME nitrate)
set(CPACK_DEBIAN_SHOW_PACKAGE_SECTION games)
# SDL opens libGL.so.1 at run time to make the OpenGL context (no link, so dpkg-shlibdeps does
# not see it), and the context needs a driver: Mesa's renders in software at least.
set(CPACK_DEBIAN_SHOW_PACKAGE_DEPENDS "libgl1")
set(CPACK_DEBIAN_SHOW_PACKAGE_RECOMMENDS "libgl1-mesa-dri")
string(CONCAT CPACK_DEBIAN_SHOW_DESCRIPTION
    "realtime audiovisual demo with tracker music\n"
    "A self-contained demo that plays a four-channel tracker module through its\n"
    "own replay engine and software mixer and, in step with the music, shows a\n"
    "fixed choreography of grey effects through OpenGL: a textured tunnel,\n"
    "one-bit video clips, text strips, rotozoom feedback, blur and film-wear\n"
    "noise. It runs full screen, or in a window as nitratew.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME nitrate-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION video)
# nitrate-capture's archive and upload presets run ffmpeg.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "ffmpeg")
string(CONCAT CPACK_DEBIAN_TOOLS_DESCRIPTION
    "module renderer and offline video capture of the nitrate demo\n"
    "nitrate-mod describes four-channel tracker modules and renders them to WAV\n"
    "through the demo's own player and mixer. nitrate-capture renders the whole\n"
    "demo offline, frame-exact, to PNG frames, Y4M, lossless Matroska or MP4.")

# The .tar.gz and its folder: nitrate-VERSION-linux-ARCH.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_NITRATE_ARCHIVE_NAME "nitrate-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
include(CPack)
