# What `cmake --install` puts in place for a host author: the module, the lorq command (when it is
# built), the public boundary headers under include/lorq (included as interface/... and gen/...), and a
# package configuration for find_package(lorq) with the target lorq::headers and the module's path.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The module sits next to the lorq command, which looks for it there first.
set(LORQ_INSTALL_MODULEDIR "${CMAKE_INSTALL_BINDIR}" CACHE STRING
    "Folder (under the prefix) for lorq.so / lorq.dll")
set(LORQ_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/lorq" CACHE STRING
    "Folder (under the prefix) for the lorq package configuration")
set(LORQ_MODULE_FILE "lorq${CMAKE_SHARED_MODULE_SUFFIX}")

# The boundary headers as a target, under the name hosts get from the package.
add_library(lorq_headers INTERFACE)
add_library(lorq::headers ALIAS lorq_headers)
set_target_properties(lorq_headers PROPERTIES EXPORT_NAME headers)
target_include_directories(lorq_headers INTERFACE
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/lorq>)
target_compile_features(lorq_headers INTERFACE cxx_std_17)

install(TARGETS lorq_headers EXPORT lorqTargets)
install(TARGETS lorq LIBRARY DESTINATION "${LORQ_INSTALL_MODULEDIR}" RUNTIME DESTINATION "${LORQ_INSTALL_MODULEDIR}")
# The headers a host compiles against, listed one by one: each compiles on its own and includes
# only headers of this list. The entry points' own headers (interface/exports/) and everything
# behind them stay inside the filter.
set(LORQ_PUBLIC_HEADERS
  gen/array.h
  gen/basic_string.h
  gen/errors.h
  interface/callbacks.h
  interface/exports.h
  interface/format_info.h
  interface/handles.h
  interface/host_records.h
  interface/image_frame.h
  interface/layout_check.h
  interface/object_model/microsoft_model.h
  interface/object_model/object_model.h
  interface/pointer_list.h
  interface/result_codes.h
  interface/save_options.h)
foreach(header IN LISTS LORQ_PUBLIC_HEADERS)
  get_filename_component(folder "${header}" DIRECTORY)
  install(FILES "${PROJECT_SOURCE_DIR}/${header}" DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/lorq/${folder}")
endforeach()

install(EXPORT lorqTargets NAMESPACE lorq:: DESTINATION "${LORQ_INSTALL_CMAKEDIR}")
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/lorqConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/lorqConfig.cmake"
  INSTALL_DESTINATION "${LORQ_INSTALL_CMAKEDIR}"
  PATH_VARS LORQ_INSTALL_MODULEDIR)
# The version check also refuses a package built for another pointer size (lorq.dll is 32-bit).
write_basic_package_version_file("${PROJECT_BINARY_DIR}/lorqConfigVersion.cmake"
  COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/lorqConfig.cmake" "${PROJECT_BINARY_DIR}/lorqConfigVersion.cmake"
        DESTINATION "${LORQ_INSTALL_CMAKEDIR}")

# The command's target is defined in host/cli, which may be added after this file is included:
# decide once the whole top-level folder has been read. Installed as `lorq` whatever the
# target's output name.
function(lorq_install_command)
  if(TARGET lorq_cli)
    install(PROGRAMS "$<TARGET_FILE:lorq_cli>" DESTINATION "${CMAKE_INSTALL_BINDIR}"
            RENAME "lorq${CMAKE_EXECUTABLE_SUFFIX}")
  endif()
endfunction()
cmake_language(DEFER CALL lorq_install_command)
