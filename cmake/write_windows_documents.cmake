# cmake -DGROFF=... -DSOURCE=... -DBINARY=... -P write_windows_documents.cmake
# Plain text: no terminal escapes, no overstriking for bold or underline.
execute_process(
  COMMAND ${GROFF} -man -rHY=0 -Tutf8 -P-cbou ${SOURCE}/disklens.1
  OUTPUT_VARIABLE manual
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR manual STREQUAL "")
  message(FATAL_ERROR "groff could not render disklens.1")
endif()
file(READ ${SOURCE}/README.md readme)
foreach(document readme manual)
  string(REPLACE "\n" "\r\n" ${document} "${${document}}")
endforeach()
file(WRITE ${BINARY}/README.txt "${readme}")
file(WRITE ${BINARY}/disklens.txt "${manual}")
