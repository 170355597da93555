# Install rules and the package configuration for find_package(Quarvel).
include(CMakePackageConfigHelpers)

# The public headers; everything else in image/, bmpio/ and transform/ is
# internal to the library and stays out of the installed tree.
set(QUARVEL_PUBLIC_HEADERS
  image/BmpImage.h
  bmpio/BmpHeaders.h
  transform/RegionCopy.h
  transform/Rescale.h
)

install(TARGETS quarvel EXPORT QuarvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header ${QUARVEL_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarvel/${dir})
endforeach()

install(EXPORT QuarvelTargets NAMESPACE Quarvel::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quarvel)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QuarvelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuarvelConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quarvel)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuarvelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuarvelConfig.cmake
  ${PROJECT_BINARY_DIR}/QuarvelConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quarvel)

if(TARGET quarvel_module)
  install(TARGETS quarvel_module
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
