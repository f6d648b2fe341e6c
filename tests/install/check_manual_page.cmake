# Renders one manual page as man shows it on an 80-column terminal: it must render without a
# single warning and hold every section a reader looks for.
# Usage: cmake -DPAGE=<page.1> [-DSECTIONS=<section>,<section>...] -P check_manual_page.cmake
# SECTIONS names the sections of this page beyond those every page has.
find_program(MAN_EXECUTABLE man)
if(NOT MAN_EXECUTABLE)
  message("SKIPPED: man is not installed (package man-db)")
  return()
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 --unset=MAN_KEEP_FORMATTING
          ${MAN_EXECUTABLE} --warnings -l ${PAGE}
  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man --warnings -l ${PAGE} exited with ${status} and said:\n${warnings}")
endif()

string(REPLACE "," ";" SECTIONS "${SECTIONS}")
foreach(section IN ITEMS NAME SYNOPSIS DESCRIPTION OPTIONS ${SECTIONS} DIAGNOSTICS EXAMPLES "SEE ALSO")
  string(FIND "${text}" "\n${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${PAGE} has no section ${section}:\n${text}")
  endif()
endforeach()
