# The fault-injection variant wraps a fixed list of allocation functions. This check keeps the
# list whole: every allocation function that the product module imports must be on it, or its
# allocations would never be refused by the walks.
#
#   cmake -DMODULE=<lorq.so> -DNM=<nm> "-DWRAPPED=<name;name;...>" -P wrapped_calls_test.cmake

cmake_minimum_required(VERSION 3.24)

execute_process(COMMAND "${NM}" -u -D "${MODULE}" OUTPUT_VARIABLE imports RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not list the imports of ${MODULE}")
endif()

set(allocation_regex "^(malloc|calloc|realloc|reallocarray|aligned_alloc|posix_memalign|memalign|valloc|pvalloc|strdup|strndup|wcsdup|mmap|mmap64|mremap|sbrk|_Zn[wa].*)$")
string(REPLACE "\n" ";" lines "${imports}")
set(missing "")
set(seen "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[ \t]*[A-Za-z][ \t]+" "" name "${line}")
  string(REGEX REPLACE "@.*$" "" name "${name}")
  if(name MATCHES "${allocation_regex}")
    list(APPEND seen "${name}")
    if(NOT name IN_LIST WRAPPED)
      list(APPEND missing "${name}")
    endif()
  endif()
endforeach()

if(missing)
  list(JOIN missing ", " text)
  message(FATAL_ERROR "allocation functions of ${MODULE} that lorq_faults does not wrap: ${text} "
                      "(add them to tests/reliability/CMakeLists.txt and faults/)")
endif()
if(NOT seen)
  message(FATAL_ERROR "no allocation function found among the imports of ${MODULE}: is the nm output read right?")
endif()
list(JOIN seen ", " text)
message(STATUS "every allocation function the module imports is wrapped: ${text}")
