# Library code never ends the host's process: no exit/abort (or their variants) in the folders
# that make up the filter. Comments are ignored; member functions named abort are not calls of it.
#
#   cmake -DSOURCE_DIR=<repository> -P process_exit_test.cmake

cmake_minimum_required(VERSION 3.24)

set(library_folders interface stream formats imaging gen platform)
set(call_regex "[^A-Za-z0-9_.>\n](exit|abort|_exit|_Exit|quick_exit)[ \t]*\\(")

set(findings "")
foreach(folder IN LISTS library_folders)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.hpp"
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.cc" "${SOURCE_DIR}/${folder}/*.c")
  foreach(source IN LISTS sources)
    file(READ "${source}" text)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
    string(REGEX REPLACE "//[^\n]*" "" text "${text}")
    # Semicolons would split CMake list items; a space at every line start gives a call at
    # column 0 a character before it.
    string(REPLACE ";" " " text "${text}")
    string(REPLACE "\n" "\n " text " ${text}")
    string(REGEX MATCHALL "[^\n]*${call_regex}[^\n]*" lines "${text}")
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      list(APPEND findings "${name}: ${line}")
    endforeach()
  endforeach()
endforeach()

if(findings)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "library code that would end the host's process:\n  ${text}")
endif()
message(STATUS "no process-ending calls in: ${library_folders}")
