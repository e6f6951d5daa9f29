# Read by cpack once per generator: which install components go into which package.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL archive)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # The archive and the folder in it: nitrate-VERSION-linux-ARCH.
  set(CPACK_PACKAGE_FILE_NAME "${CPACK_NITRATE_ARCHIVE_NAME}")
else()
  set(CPACK_COMPONENTS_ALL show tools)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
endif()
