# Install rules, the package configuration for find_package(Quarvel), the
# pkg-config file and the Debian package (cpack -G DEB).
include(CMakePackageConfigHelpers)

# The public headers; everything else in image/, bmpio/ and transform/ is
# internal to the library and stays out of the installed tree.
set(QUARVEL_PUBLIC_HEADERS
  quarvel/BmpImage.h
  quarvel/BmpHeaders.h
  quarvel/HeaderQueries.h
  quarvel/LoadStatus.h
  quarvel/PixelBuffers.h
  quarvel/RegionCopy.h
  quarvel/Rescale.h
)

install(TARGETS quarvel EXPORT QuarvelTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header ${QUARVEL_PUBLIC_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${PROJECT_SOURCE_DIR}/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarvel/${dir})
endforeach()

install(FILES ${PROJECT_BINARY_DIR}/include/quarvel/version.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarvel)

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

# pkg-config: the prefix is found from the file's own place, so the same
# file serves any install prefix (a scratch one, /usr from the package).
# Directories given as absolute paths are written as they are.
set(QUARVEL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${QUARVEL_PKGCONFIG_DIR}")
  set(QUARVEL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH QUARVEL_PC_PREFIX /${QUARVEL_PKGCONFIG_DIR} /)
  string(REGEX REPLACE "/$" "" QUARVEL_PC_PREFIX "\${pcfiledir}/${QUARVEL_PC_PREFIX}")
endif()
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${kind}}")
    set(QUARVEL_PC_${kind} "${CMAKE_INSTALL_${kind}}")
  else()
    set(QUARVEL_PC_${kind} "\${prefix}/${CMAKE_INSTALL_${kind}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarvel.pc.in ${PROJECT_BINARY_DIR}/quarvel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quarvel.pc DESTINATION ${QUARVEL_PKGCONFIG_DIR})

if(TARGET quarvel_module)
  # The module with its C header; on Windows also its import library and
  # module-definition file, from which other toolchains make their own.
  install(TARGETS quarvel_module
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/include/quarvel/bmpchecker.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quarvel)
  if(WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/platform/${QUARVEL_MODULE_NAME}.def
      DESTINATION ${CMAKE_INSTALL_LIBDIR})
  endif()
endif()

# The licence, where Debian keeps a package's copyright file, and the
# programs' manual pages, with the project's version, compressed as Debian
# keeps them when gzip is at hand.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/quarvel RENAME copyright)
if(UNIX)
  find_program(QUARVEL_GZIP gzip)
  set(man_pages)
  foreach(program bmptool bmpchecker)
    if(TARGET ${program})
      set(page ${PROJECT_BINARY_DIR}/man/${program}.1)
      configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.1.in ${page} @ONLY)
      if(QUARVEL_GZIP)
        add_custom_command(OUTPUT ${page}.gz COMMAND ${QUARVEL_GZIP} -9nkf ${page}
                           DEPENDS ${page} VERBATIM)
        set(page ${page}.gz)
      endif()
      list(APPEND man_pages ${page})
    endif()
  endforeach()
  if(man_pages)
    add_custom_target(quarvel_man_pages ALL DEPENDS ${man_pages})
    install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()

# Debian package: configure with -DCMAKE_INSTALL_PREFIX=/usr for the
# multiarch library directory, build, then run cpack -G DEB.
set(CPACK_PACKAGE_NAME quarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quarvel")
set(CPACK_PACKAGE_CONTACT "Quarvel maintainers <quarvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A static C++17 library that reads, writes, rescales and copies regions of"
  "BMP images, with its headers and its CMake and pkg-config files, the"
  "bmptool command line, the BMPChecker module and its bmpchecker host.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
