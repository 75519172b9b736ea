# The README and the manual page as text files with CRLF line ends, as
# Windows tools expect them, for the Windows package. The manual page is
# rendered with groff on the build machine.
find_program(GROFF_EXECUTABLE groff REQUIRED)
set(readme_text ${PROJECT_BINARY_DIR}/README.txt)
set(manual_text ${PROJECT_BINARY_DIR}/disklens.txt)
add_custom_command(
  OUTPUT ${readme_text} ${manual_text}
  COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF_EXECUTABLE} -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${PROJECT_BINARY_DIR}
          -P ${PROJECT_SOURCE_DIR}/cmake/write_windows_documents.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/disklens.1
          ${PROJECT_SOURCE_DIR}/cmake/write_windows_documents.cmake
  COMMENT "Writing README.txt and disklens.txt")
add_custom_target(windows_documents ALL DEPENDS ${readme_text} ${manual_text})
install(FILES ${readme_text} ${manual_text} DESTINATION .)
