# Runs a built program with --version, --help and -h, and with --help beside a second argument,
# where it is a deck name like any other.
# Usage: cmake -DPROGRAM=<executable> -DNAME=<program> -DVERSION=<x.y.z> -DWORK=<folder> -P check_info_options.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_program)
  execute_process(COMMAND ${PROGRAM} ${ARGN} WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status TIMEOUT 30)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
  set(status "${status}" PARENT_SCOPE)
endfunction()

function(expect condition what)
  if(NOT ${condition})
    message(FATAL_ERROR "${NAME} ${what}\nexit status: ${status}\nstandard output:\n${out}\nstandard error:\n${err}")
  endif()
endfunction()

run_program(--version)
set(ok FALSE)
if(status EQUAL 0 AND out STREQUAL "${NAME} ${VERSION}\n" AND err STREQUAL "")
  set(ok TRUE)
endif()
expect(ok "--version should print \"${NAME} ${VERSION}\" and exit 0")

run_program(--help)
set(help "${out}")
set(ok FALSE)
string(FIND "${out}" "Usage: ${NAME} [DECK [REPORT]]\n" at)
if(status EQUAL 0 AND at EQUAL 0 AND err STREQUAL "")
  set(ok TRUE)
endif()
expect(ok "--help should print the synopsis and exit 0")

run_program(-h)
set(ok FALSE)
if(status EQUAL 0 AND out STREQUAL help AND err STREQUAL "")
  set(ok TRUE)
endif()
expect(ok "-h should print what --help prints")

# Beside another argument the option is the deck's name; no such file exists here.
run_program(--help report.rep)
set(ok FALSE)
string(FIND "${err}" "run-time error F6416: OPEN(--help)" at)
if(status EQUAL 1 AND NOT at EQUAL -1 AND out STREQUAL "" AND NOT EXISTS ${WORK}/report.rep)
  set(ok TRUE)
endif()
expect(ok "--help with a second argument should be taken for a missing deck")
