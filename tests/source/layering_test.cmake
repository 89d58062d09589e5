# Each folder of the filter includes only the folders below it (docs/architecture.md): a project
# header is included by its path from the top ("interface/exports.h"), and the folder of that path
# must be one the including folder may use.
#
#   cmake -DSOURCE_DIR=<repository> -P layering_test.cmake

cmake_minimum_required(VERSION 3.24)

# folder | the folders its files may include (their own folder always)
set(rules
  "interface/object_model|"
  "gen|interface/object_model"
  "platform|interface"
  "interface|gen platform interface/object_model"
  "stream|gen interface"
  "imaging|gen interface platform imaging/quantizer"
  "imaging/quantizer|imaging"
  "formats|gen interface platform stream imaging"
  "interface/exports|gen interface platform stream imaging formats"
  "host|gen interface platform"
  "host/picture|"
  "host/cli|gen interface platform host host/picture"
  "host/web|gen interface platform host host/cli host/picture")

set(findings "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  list(GET parts 0 folder)
  list(LENGTH parts count)
  set(allowed "${folder}")
  if(count GREATER 1)
    list(GET parts 1 more)
    string(REPLACE " " ";" more "${more}")
    list(APPEND allowed ${more})
  endif()
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" path "${line}")
      get_filename_component(included_folder "${path}" DIRECTORY)
      if(included_folder STREQUAL "")
        continue()  # a header beside the source, by its own name
      endif()
      if(NOT included_folder IN_LIST allowed)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        list(APPEND findings "${name} includes ${path}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(findings)
  list(JOIN findings "\n  " text)
  message(FATAL_ERROR "includes across the layers (see docs/architecture.md):\n  ${text}")
endif()
message(STATUS "every folder includes only the folders below it")
