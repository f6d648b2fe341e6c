# suite_program(TARGET SUMMARY): declares TARGET one of the programs the suite installs. It is
# installed into bin/; SUMMARY, a short line saying what it does, goes into the package
# description; the `example` target builds it, so that `cmake --install` works right after the
# quick start; and the install tests expect it in bin/. Every installed program is declared here
# and nowhere else, so the package can never install a program it does not describe.
include(GNUInstallDirs)

function(suite_program target summary)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY SUITE_PROGRAMS ${target})
  set_property(GLOBAL PROPERTY SUITE_PROGRAM_SUMMARY_${target} "${summary}")
endfunction()
