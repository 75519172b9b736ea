# Run by cpack once it has made its packages: their file names, one a line,
# in packages.txt of the folder it leaves them in, so that scripts take the
# names cpack gave them rather than spell the version again.
set(names "")
foreach(package ${CPACK_PACKAGE_FILES})
  get_filename_component(name "${package}" NAME)
  string(APPEND names "${name}\n")
endforeach()
file(WRITE "${CPACK_PACKAGE_DIRECTORY}/packages.txt" "${names}")
