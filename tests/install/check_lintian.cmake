# Builds the Debian package and runs lintian on it: the test fails on any error lintian reports,
# and shows everything it said.
# Usage: cmake -DBUILD_DIR=<build> -DCONFIG=<config> -DWORK=<folder> -P check_lintian.cmake
find_program(LINTIAN_EXECUTABLE lintian)
if(NOT LINTIAN_EXECUTABLE)
  message(FATAL_ERROR "lintian is not installed (tools/setup installs it)")
endif()
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -C ${CONFIG} -B ${WORK}
                        --config ${BUILD_DIR}/CPackConfig.cmake
                OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
file(GLOB packages ${WORK}/*.deb)
list(LENGTH packages count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack -G DEB should make one package (${status}): ${packages}\n${log}")
endif()
execute_process(COMMAND ${LINTIAN_EXECUTABLE} --fail-on error --display-info --tag-display-limit 0 ${packages}
                OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE status)
message("${said}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lintian found errors in ${packages} (exit status ${status})")
endif()
