# `cmake --install`: the job library, the runtime (static and shared), the public headers, the
# footprint command, a CMake package (find_package(footprint) with footprint:: targets) and a
# pkg-config file for the runtime.
include(CMakePackageConfigHelpers)

set(FOOTPRINT_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/footprint)
set_target_properties(footprint_headers PROPERTIES EXPORT_NAME headers)

install(TARGETS footprint footprint_headers footprint_runtime footprint_runtime_shared
        EXPORT footprintTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/footprint/footprint.h
              ${PROJECT_SOURCE_DIR}/include/footprint/runtime.h
              ${PROJECT_SOURCE_DIR}/include/footprint/tile_lists.h
              ${FOOTPRINT_HOST_NAMES_HEADER}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/footprint)
if(TARGET footprint_command)
  install(TARGETS footprint_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT footprintTargets NAMESPACE footprint:: DESTINATION ${FOOTPRINT_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/footprintConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/footprintConfig.cmake
                              INSTALL_DESTINATION ${FOOTPRINT_CMAKE_PACKAGE_DIR})
# Before 1.0 every minor version may change the interface; from then on, the major version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(FOOTPRINT_COMPATIBILITY SameMinorVersion)
else()
  set(FOOTPRINT_COMPATIBILITY SameMajorVersion)
endif()
write_basic_package_version_file(${PROJECT_BINARY_DIR}/footprintConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY ${FOOTPRINT_COMPATIBILITY})
install(FILES ${PROJECT_BINARY_DIR}/footprintConfig.cmake
              ${PROJECT_BINARY_DIR}/footprintConfigVersion.cmake
        DESTINATION ${FOOTPRINT_CMAKE_PACKAGE_DIR})

set(FOOTPRINT_PC_DL_LIBS "")
foreach(lib IN LISTS CMAKE_DL_LIBS)
  string(APPEND FOOTPRINT_PC_DL_LIBS " -l${lib}")
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/footprint.pc.in ${PROJECT_BINARY_DIR}/footprint.pc
               @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/footprint.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
