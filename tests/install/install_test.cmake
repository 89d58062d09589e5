# cmake --install into WORK_DIR/prefix, check the installed files, run the installed command
# (when there is one for this machine), then configure and build the consumer project against
# that prefix.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONSUMER_DIR=... -DGENERATOR=... [-DTOOLCHAIN_FILE=...]
#         -DCXX_COMPILER=... -DCONFIG_DIR=... -DINCLUDE_DIR=... -DMODULE_PATH=...
#         [-DCOMMAND_PATH=...] (the last four relative to the prefix) -DCROSSCOMPILING=<bool>
#         -DSAMPLE=<a small WBMP file> -DPUBLIC_HEADERS=<list> -DSANITIZED=<bool> -P install_test.cmake

cmake_minimum_required(VERSION 3.24)

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${step} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")

run("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")

set(expected_files
  "${MODULE_PATH}"
  "${INCLUDE_DIR}/lorq/interface/exports.h"
  "${INCLUDE_DIR}/lorq/interface/host_records.h"
  "${INCLUDE_DIR}/lorq/gen/basic_string.h"
  "${CONFIG_DIR}/lorqConfig.cmake"
  "${CONFIG_DIR}/lorqConfigVersion.cmake"
  "${CONFIG_DIR}/lorqTargets.cmake")
if(COMMAND_PATH)
  list(APPEND expected_files "${COMMAND_PATH}" ${COMPLETIONS})
endif()
if(MAN_PAGE)
  list(APPEND expected_files "${MAN_PAGE}")
endif()
foreach(file IN LISTS expected_files)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# Exactly the public headers are installed: nothing that includes the filter's own folders.
file(GLOB_RECURSE installed_headers RELATIVE "${prefix}/${INCLUDE_DIR}/lorq" "${prefix}/${INCLUDE_DIR}/lorq/*")
list(SORT installed_headers)
set(expected_headers ${PUBLIC_HEADERS})
list(SORT expected_headers)
if(NOT installed_headers STREQUAL expected_headers)
  message(FATAL_ERROR "installed headers:\n  ${installed_headers}\nexpected:\n  ${expected_headers}")
endif()

# The installed command finds the installed module beside it.
if(COMMAND_PATH AND NOT CROSSCOMPILING)
  run("the installed lorq info" "${prefix}/${COMMAND_PATH}" info "${SAMPLE}")
endif()

# The manual page has a section for each command; bash completes a command and an option's value.
if(MAN_PAGE)
  file(READ "${prefix}/${MAN_PAGE}" page)
  foreach(section "LORQ INFO" "LORQ CONVERT" "LORQ SHOW" "--otb-rows")
    string(FIND "${page}" "${section}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the manual page has no ${section}")
    endif()
  endforeach()
endif()
find_program(BASH bash)
if(COMPLETIONS AND BASH)
  list(GET COMPLETIONS 0 bash_completion)
  foreach(case "lorq conv|convert" "lorq convert --to |otb wbmp png pbm" "lorq info --js|--json")
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 line)
    list(GET parts 1 expected)
    execute_process(COMMAND "${BASH}" -c "source '${prefix}/${bash_completion}'; COMP_WORDS=(${line} ''); \
                    [[ '${line}' == *' ' ]] || unset 'COMP_WORDS[-1]'; COMP_CWORD=$((\${#COMP_WORDS[@]}-1)); \
                    _lorq; echo \"\${COMPREPLY[*]}\""
                    OUTPUT_VARIABLE completed OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT completed STREQUAL expected)
      message(FATAL_ERROR "bash completes '${line}' to '${completed}', not '${expected}'")
    endif()
  endforeach()
  # Each command's options complete to exactly those its help lists (and --help): an option added,
  # renamed or dropped in the command shows here until the completion follows.
  if(COMMAND_PATH AND NOT CROSSCOMPILING)
    foreach(command info convert show)
      execute_process(COMMAND "${prefix}/${COMMAND_PATH}" ${command} --help OUTPUT_VARIABLE help)
      string(REGEX MATCHALL "\n  (-[a-z]|--[a-z-]+)" listed "${help}")
      list(TRANSFORM listed REPLACE "^\n  " "")
      list(APPEND listed --help)
      list(SORT listed)
      execute_process(COMMAND "${BASH}" -c "source '${prefix}/${bash_completion}'; COMP_WORDS=(lorq ${command} -); \
                      COMP_CWORD=2; _lorq; printf '%s;' \"\${COMPREPLY[@]}\""
                      OUTPUT_VARIABLE completed)
      string(REGEX REPLACE ";$" "" completed "${completed}")
      list(SORT completed)
      if(NOT completed STREQUAL listed)
        message(FATAL_ERROR "bash completes the options of lorq ${command} to\n  ${completed}\n"
                            "its help lists\n  ${listed}")
      endif()
    endforeach()
  endif()
endif()

set(configure_args -S "${CONSUMER_DIR}" -B "${WORK_DIR}/consumer" -G "${GENERATOR}"
    "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
    "-DEXPECTED_MODULE=${prefix}/${MODULE_PATH}")
if(TOOLCHAIN_FILE)
  list(APPEND configure_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()
run("configuring the consumer" "${CMAKE_COMMAND}" ${configure_args})
run("building the consumer" "${CMAKE_COMMAND}" --build "${WORK_DIR}/consumer")
# A sanitized module loads only into a program with the sanitizer run-time: the plain consumer
# runs against plain builds.
if(NOT CROSSCOMPILING AND NOT SANITIZED)
  run("running the consumer" "${WORK_DIR}/consumer/lorq_consumer")
endif()
message(STATUS "installed into ${prefix} and built a host against it")
