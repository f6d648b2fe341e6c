# Install rules and packaging.
#
# Everything goes to destinations relative to the install prefix, so that the same rules serve
# `cmake --install` into any prefix and the Debian package (prefix /usr).
include(GNUInstallDirs)

set(INSTALLED_PROGRAMS)
foreach(program IN ITEMS edgefit dyke)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND INSTALLED_PROGRAMS ${program})
  endif()
endforeach()

# The companion program that turns a deck and its reports into a table and a picture.
if(TARGET depthsection)
  install(TARGETS depthsection RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The forward model that computes synthetic profiles of known bodies.
if(TARGET magforward)
  install(TARGETS magforward RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# The survey companion: line data to decks, runs of both programs, the solutions on the map.
if(TARGET magsurvey)
  install(TARGETS magsurvey RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The example decks with the reports each program writes for them. The reports are installed
# byte for byte (CR LF line ends), so that a run can be compared with them.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        FILES_MATCHING PATTERN "*.dek" PATTERN "*.rep")
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package: cpack -G DEB in the build folder, or `cmake --build <build> --target package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Two console programs that interpret a magnetic total-field profile measured along a
straight line. Each reads an input deck of survey parameters, spans and profile points,
fits a source model exactly to every window of profile points, and writes the source
estimates that agree with a neighbouring window to a fixed-layout report: edgefit fits
the edge of a magnetised body (position, depth, dip, susceptibility), dyke a dyke of
finite width (also its half-width).")
if(NOT DEFINED CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "edgefit developers <edgefit@example.org>")
endif()
set(CPACK_PACKAGE_CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(DPKG_SHLIBDEPS_EXECUTABLE dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_EXECUTABLE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/install ${PROJECT_BINARY_DIR}/tests/install)
endif()
