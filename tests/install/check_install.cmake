# Installs the build into a fresh folder and runs the installed programs there on each installed
# example deck: each report must equal the installed expected report byte for byte.
#   MODE install: `cmake --install` into a temporary prefix.
#   MODE package: the Debian package from CPack, unpacked (its prefix is /usr).
# Usage: cmake -DMODE=install|package -DBUILD_DIR=<build> -DCONFIG=<config> -DWORK=<folder>
#              -DPROGRAMS=edgefit,dyke -DSUITE=<every program installed> -DEXAMPLES=<deck names without .dek> -DVERSION=<x.y.z>
#              -DPAGES=<programs with a manual page, e.g. edgefit,dyke,depthsection>
#              -DBINDIR=<rel> -DMANDIR=<rel> -DDOCDIR=<rel>
#              -P check_install.cmake
cmake_policy(VERSION 3.25)
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")
string(REPLACE "," ";" EXAMPLES "${EXAMPLES}")
string(REPLACE "," ";" PAGES "${PAGES}")
string(REPLACE "," ";" SUITE "${SUITE}")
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
  set(program_lines)
  foreach(program IN LISTS SUITE)
    list(APPEND program_lines "\n  * ${program}: ")
  endforeach()
  foreach(field IN ITEMS "Version: ${VERSION}" "Section: science" "Maintainer: " "Description: " ${program_lines})
    string(FIND "${fields}" "${field}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the package's control fields lack \"${field}\" (the description names every program):\n${fields}")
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
foreach(file IN ITEMS ${DOCDIR}/copyright ${DOCDIR}/changelog.gz ${DOCDIR}/README.md)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} is not installed under ${prefix}")
  endif()
endforeach()
foreach(page IN LISTS PAGES)
  if(NOT EXISTS ${prefix}/${MANDIR}/man1/${page}.1.gz)
    message(FATAL_ERROR "${MANDIR}/man1/${page}.1.gz is not installed under ${prefix}")
  endif()
endforeach()
# bin/ holds exactly the suite's programs.
file(GLOB installed_programs RELATIVE ${prefix}/${BINDIR} ${prefix}/${BINDIR}/*)
list(SORT installed_programs)
set(expected_programs ${SUITE})
list(SORT expected_programs)
if(NOT installed_programs STREQUAL expected_programs)
  message(FATAL_ERROR "${BINDIR} holds ${installed_programs}, not the suite's programs ${expected_programs}")
endif()
# No link of the installed README is broken.
file(STRINGS ${prefix}/${DOCDIR}/README.md readme_lines REGEX "\\]\\([^)]+\\)")
foreach(line IN LISTS readme_lines)
  string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${line}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\]\\(([^)# ]*).*$" "\\1" target "${link}")
    if(target AND NOT target MATCHES "^[a-z]+:" AND NOT EXISTS ${prefix}/${DOCDIR}/${target})
      message(FATAL_ERROR "the installed README links to ${target}, which is not installed beside it")
    endif()
  endforeach()
endforeach()
# The line data and model of the example surveys, which the README's commands read.
foreach(file IN ITEMS survey-lines.csv southern-survey-lines.csv southern-survey.model)
  if(NOT EXISTS ${examples}/${file})
    message(FATAL_ERROR "examples/${file} is not installed under ${prefix}/${DOCDIR}")
  endif()
endforeach()
foreach(program IN LISTS PROGRAMS)
  foreach(file IN ITEMS ${BINDIR}/${program} ${MANDIR}/man1/${program}.1.gz)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "${file} is not installed under ${prefix}")
    endif()
  endforeach()
  execute_process(COMMAND ${prefix}/${BINDIR}/${program} --version OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${program} ${VERSION}\n")
    message(FATAL_ERROR "installed ${program} --version gave (${status}): ${out}")
  endif()
endforeach()

# One run per example and program, in a folder of its own, with file names relative to it.
foreach(example IN LISTS EXAMPLES)
  foreach(program IN LISTS PROGRAMS)
    set(run ${WORK}/run.${example}.${program})
    set(report ${example}.${program}.rep)
    set(expected ${examples}/${report})
    if(NOT EXISTS ${examples}/${example}.dek OR NOT EXISTS ${expected})
      message(FATAL_ERROR "the example ${example}.dek or its report ${report} is not installed in ${examples}")
    endif()
    file(MAKE_DIRECTORY ${run})
    file(RELATIVE_PATH deck ${run} ${examples}/${example}.dek)

    # Standard output goes to a file: a variable would lose the CR of its CR LF line ends.
    execute_process(COMMAND ${prefix}/${BINDIR}/${program} ${deck} ./${report} WORKING_DIRECTORY ${run}
                    INPUT_FILE /dev/null OUTPUT_FILE ${run}/stdout ERROR_VARIABLE err RESULT_VARIABLE status
                    TIMEOUT 120)
    file(READ ${run}/stdout out HEX)
    string(HEX "Stop - Program terminated.\r\n" stop_line)
    if(NOT status EQUAL 0 OR NOT out STREQUAL stop_line OR NOT err STREQUAL "")
      file(READ ${run}/stdout out)
      message(FATAL_ERROR "installed ${program} ${deck} ./${report} ended with ${status}\n"
                          "standard output (\"Stop - Program terminated.\" CR LF expected):\n${out}\n"
                          "standard error:\n${err}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${run}/${report} ${expected} RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      file(READ ${run}/${report} written)
      file(READ ${expected} wanted)
      message(FATAL_ERROR "the report of the installed ${program} differs from the installed expected "
                          "report ${report}\nwritten:\n${written}\nexpected:\n${wanted}")
    endif()
  endforeach()
endforeach()

# The README's examples, from the installed copy: every examples/ file that the installed README
# names is installed beside it, and its section of the synthetic example and its run of the
# bundled survey work on the installed files with the installed programs.
file(STRINGS ${prefix}/${DOCDIR}/README.md readme_lines REGEX "examples/")
foreach(line IN LISTS readme_lines)
  # A name of examples/ itself, not of a folder inside another (build/examples/).
  string(REGEX MATCHALL "[^/A-Za-z0-9_.~-]examples/[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+" names " ${line}")
  foreach(name IN LISTS names)
    string(REGEX REPLACE "^.*examples/" "" name "${name}")
    if(NOT EXISTS ${examples}/${name})
      message(FATAL_ERROR "the installed README uses examples/${name}, which is not installed in ${examples}")
    endif()
  endforeach()
endforeach()

function(run_installed what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK} INPUT_FILE /dev/null
                  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status TIMEOUT 120)
  check_step("${status}" "${out}" "${what}")
endfunction()
if("depthsection" IN_LIST SUITE)
  run_installed("installed depthsection on the synthetic example"
    ${prefix}/${BINDIR}/depthsection ${examples}/synthetic.dek --edge ${examples}/synthetic.edgefit.rep
    --dyke ${examples}/synthetic.dyke.rep --line-record ${examples}/synthetic.line
    --model ${examples}/synthetic.model --unit m --max-depth 300 --within-window --cluster
    --svg ${WORK}/synthetic-section.svg)
  if(NOT EXISTS ${WORK}/synthetic-section.svg)
    message(FATAL_ERROR "the installed depthsection wrote no section of the synthetic example")
  endif()
endif()
if("magsurvey" IN_LIST SUITE)
  # magsurvey runs the edgefit and dyke installed beside it.
  run_installed("installed magsurvey all on the bundled survey"
    ${prefix}/${BINDIR}/magsurvey all ${examples}/survey-lines.csv --out ${WORK}/survey
    --totf 52000 --inc 65 --dec 3 --windows 200,400,800 -q)
  file(STRINGS ${WORK}/survey/solutions.csv solutions)
  list(LENGTH solutions rows)
  if(rows LESS 100)
    message(FATAL_ERROR "the installed magsurvey found only ${rows} rows of solutions in the bundled survey")
  endif()
endif()
