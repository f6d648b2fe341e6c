# Install rules and packaging.
#
# Everything goes to destinations relative to the install prefix, so that the same rules serve
# `cmake --install` into any prefix and the Debian package (prefix /usr).
include(GNUInstallDirs)

# The programs themselves are installed by suite_program() (cmake/SuitePrograms.cmake).
get_property(SUITE_PROGRAMS GLOBAL PROPERTY SUITE_PROGRAMS)
# The two finished programs, with their reports of the example decks and their info options.
set(INSTALLED_PROGRAMS)
foreach(program IN ITEMS edgefit dyke)
  if(program IN_LIST SUITE_PROGRAMS)
    list(APPEND INSTALLED_PROGRAMS ${program})
  endif()
endforeach()

# Manual pages compressed as Debian wants them: best compression, no name or time stamp.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
set(compressed_pages)
foreach(page IN LISTS MANUAL_PAGES)
  add_custom_command(OUTPUT ${page}.gz
                     COMMAND ${GZIP_EXECUTABLE} -9nkf ${page}
                     DEPENDS ${page}
                     COMMENT "Compressing ${page}"
                     VERBATIM)
  list(APPEND compressed_pages ${page}.gz)
endforeach()
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# Every example file the README's commands use: the decks with the reports each program writes
# for them (byte for byte, CR LF line ends, so that a run can be compared with them), the models,
# line records, outlines and the survey's line data.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        PATTERN CMakeLists.txt EXCLUDE)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Every file the README links to, at the same place beside it, so that no link of the installed
# README is broken.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS README.md)
file(STRINGS README.md readme_lines REGEX "\\]\\([^)]+\\)")
foreach(line IN LISTS readme_lines)
  string(REGEX MATCHALL "\\]\\([^)]+\\)" links "${line}")
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\]\\(([^)# ]*).*$" "\\1" target "${link}")
    if(target AND NOT target MATCHES "^[a-z]+:" AND EXISTS ${PROJECT_SOURCE_DIR}/${target}
       AND NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${target})
      get_filename_component(folder ${target} DIRECTORY)
      install(FILES ${target} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder})
    endif()
  endforeach()
endforeach()

# Debian's copyright file and changelog; the changelog names the package's maintainer.
set(PACKAGE_MAINTAINER "Edgefit Maintainers <maintainers@edgefit.example.org>"
    CACHE STRING "Maintainer of the Debian package, as: Name <address>")
set(packaging_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(packaging/changelog.in ${packaging_dir}/changelog @ONLY)
add_custom_command(OUTPUT ${packaging_dir}/changelog.gz
                   COMMAND ${GZIP_EXECUTABLE} -9nkf ${packaging_dir}/changelog
                   DEPENDS ${packaging_dir}/changelog
                   COMMENT "Compressing the changelog"
                   VERBATIM)
add_custom_target(compressed_docs ALL DEPENDS ${compressed_pages} ${packaging_dir}/changelog.gz)
# The pages are made by another folder's target, which must run first.
add_dependencies(compressed_docs manual_pages)
install(FILES packaging/copyright ${packaging_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Everything the README's install step needs is built by the quick start's `example` target.
if(TARGET example)
  add_dependencies(example ${SUITE_PROGRAMS} compressed_docs)
endif()

# Debian package: cpack -G DEB in the build folder, or `cmake --build <build> --target package`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The description names every installed program with its summary, from suite_program().
set(CPACK_PACKAGE_DESCRIPTION
    "Console programs for interpreting a magnetic total-field profile measured
along a straight line. edgefit and dyke read an input deck of survey
parameters, spans and profile points, fit a source model exactly to every
window of profile points, and write the source estimates that agree with a
neighbouring window to a fixed-layout report. Programs:")
foreach(program IN LISTS SUITE_PROGRAMS)
  get_property(summary GLOBAL PROPERTY SUITE_PROGRAM_SUMMARY_${program})
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n * ${program}: ${summary}")
endforeach()
# CPack strips the blanks of the last line: end on a plain line, not a list item.
string(APPEND CPACK_PACKAGE_DESCRIPTION "\nEach program has its manual page; the examples come with the documentation.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PACKAGE_MAINTAINER}")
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
