# Installs the build into a fresh folder and runs the installed programs there on the installed
# example deck: each report must equal the installed expected report byte for byte.
#   MODE install: `cmake --install` into a temporary prefix.
#   MODE package: the Debian package from CPack, unpacked (its prefix is /usr).
# Usage: cmake -DMODE=install|package -DBUILD_DIR=<build> -DCONFIG=<config> -DWORK=<folder>
#              -DPROGRAMS=edgefit,dyke -DVERSION=<x.y.z> -DBINDIR=<rel> -DMANDIR=<rel> -DDOCDIR=<rel>
#              -P check_install.cmake
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(check_step status output what)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${output}")
  endif()
endfunction()

if(MODE STREQUAL "install")
  set(prefix ${WORK}/prefix)
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG}
                  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  check_step("${status}" "${log}" "cmake --install")
elseif(MODE STREQUAL "package")
  find_program(DPKG_DEB_EXECUTABLE dpkg-deb)
  if(NOT DPKG_DEB_EXECUTABLE)
    message("SKIPPED: dpkg-deb is not installed")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -C ${CONFIG} -B ${WORK}/package
                          --config ${BUILD_DIR}/CPackConfig.cmake
                  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  check_step("${status}" "${log}" "cpack -G DEB")
  file(GLOB packages ${WORK}/package/*.deb)
  list(LENGTH packages count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack should make one Debian package, made: ${packages}\n${log}")
  endif()
  execute_process(COMMAND ${DPKG_DEB_EXECUTABLE} --field ${packages} Package Version Section Maintainer Description
                  OUTPUT_VARIABLE fields ERROR_VARIABLE fields RESULT_VARIABLE status)
  check_step("${status}" "${fields}" "dpkg-deb --field")
  foreach(field IN ITEMS "Version: ${VERSION}" "Section: science" "Maintainer: " "Description: ")
    string(FIND "${fields}" "${field}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the package's control fields lack \"${field}\":\n${fields}")
    endif()
  endforeach()
  execute_process(COMMAND ${DPKG_DEB_EXECUTABLE} -x ${packages} ${WORK}/root
                  OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  check_step("${status}" "${log}" "dpkg-deb -x")
  set(prefix ${WORK}/root/usr)
else()
  message(FATAL_ERROR "MODE must be install or package, not \"${MODE}\"")
endif()

set(examples ${prefix}/${DOCDIR}/examples)
foreach(program IN LISTS PROGRAMS)
  foreach(file IN ITEMS ${BINDIR}/${program} ${MANDIR}/man1/${program}.1 ${DOCDIR}/examples/line.${program}.rep)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "${file} is not installed under ${prefix}")
    endif()
  endforeach()
endforeach()

# A run per program, in a folder of its own, with the deck named relative to it: file names
# are cut at 79 characters, and the temporary prefix may lie deeper than that.
foreach(program IN LISTS PROGRAMS)
  set(run ${WORK}/run.${program})
  file(MAKE_DIRECTORY ${run})
  file(RELATIVE_PATH deck ${run} ${examples}/line.dek)
  set(installed ${prefix}/${BINDIR}/${program})

  execute_process(COMMAND ${installed} --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "installed ${program} --version gave (${status}): ${out}")
  endif()

  execute_process(COMMAND ${installed} ${deck} line.${program}.rep WORKING_DIRECTORY ${run}
                  INPUT_FILE /dev/null OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status
                  TIMEOUT 120)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "Stop - Program terminated.\r\n" OR NOT err STREQUAL "")
    message(FATAL_ERROR "installed ${program} ${deck} line.${program}.rep ended with ${status}\n"
                        "standard output:\n${out}\nstandard error:\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${run}/line.${program}.rep
                          ${examples}/line.${program}.rep
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    file(READ ${run}/line.${program}.rep written)
    file(READ ${examples}/line.${program}.rep expected)
    message(FATAL_ERROR "the report of the installed ${program} differs from the installed expected "
                        "report line.${program}.rep\nwritten:\n${written}\nexpected:\n${expected}")
  endif()
endforeach()
