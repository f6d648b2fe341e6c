# Checks that the folders of the source tree depend on each other one way: a file of a folder
# includes headers of its own folder and of the folders on lower levels only, never of a folder on
# its own level or above (doc/design.md). Run as
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
# and fails with one line per include that points the wrong way.

# From the bottom up; folders on one level do not include each other.
set(levels
  "solver"
  "files"
  "cli"
  "driver"
  "edgefit dyke"
  "solutions forward"
  "interpretation"
  "pictures"
  "depthsection survey")

# magforward writes a line record and reads the stations of a deck: the formats of solutions/ it
# shares with the survey tools, not the solutions themselves.
set(allowed_files "^forward/(program|command_line|main|tests/program_test)\\.")
set(allowed_headers "^solutions/(line_record|survey_deck)\\.hpp$")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake")
endif()

set(level 0)
set(all_folders "")
foreach(folders IN LISTS levels)
  separate_arguments(folders)
  list(APPEND all_folders ${folders})
  foreach(folder IN LISTS folders)
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()
string(REPLACE ";" "|" all_folders "${all_folders}")

set(problems "")
foreach(folders IN LISTS levels)
  separate_arguments(folders)
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
      file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${all_folders})/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        string(REGEX REPLACE "/.*" "" target "${header}")
        if(target STREQUAL folder OR level_of_${target} LESS level_of_${folder})
          continue()
        endif()
        if(source MATCHES "${allowed_files}" AND header MATCHES "${allowed_headers}")
          continue()
        endif()
        list(APPEND problems "${source} includes ${header}: ${target}/ is not below ${folder}/")
      endforeach()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(LENGTH problems count)
  list(JOIN problems "\n" lines)
  message(NOTICE "${lines}")
  message(FATAL_ERROR "${count} includes point up or across the levels of the source tree")
endif()
