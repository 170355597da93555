# Installs the build tree into a scratch prefix, checks that only the public
# headers went in, and builds the consumer against it twice: as a CMake
# project through find_package, and with the flags pkg-config gives for
# quarvel.pc. Run with -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DVERSION=...
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "install failed: ${result}")
endif()

# Exactly the public headers, nothing internal beside them.
file(GLOB_RECURSE installed RELATIVE ${prefix}/include ${prefix}/include/*)
list(SORT installed)
set(expected quarvel/BmpHeaders.h quarvel/HeaderQueries.h quarvel/LoadStatus.h
             quarvel/PixelBuffers.h quarvel/BmpImage.h quarvel/RegionCopy.h
             quarvel/Rescale.h quarvel/version.h)
if(EXISTS ${prefix}/bin/bmpchecker)
  list(APPEND expected quarvel/bmpchecker.h)
  list(SORT expected)
endif()
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed headers: ${installed}\nexpected only: ${expected}")
endif()

function(run_consumer program)
  execute_process(COMMAND ${program} ${WORK_DIR}/roundtrip.bmp RESULT_VARIABLE result)
  if(result)
    message(FATAL_ERROR "the consumer ${program} failed: ${result}")
  endif()
endfunction()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
                        -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "configuring the consumer failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE result
                OUTPUT_QUIET)
if(result)
  message(FATAL_ERROR "building the consumer failed: ${result}")
endif()
run_consumer(${WORK_DIR}/build/consumer)

# The installed host finds the installed module on its own, wherever the
# library directory is (lib, or lib/<multiarch> for a /usr configuration).
if(EXISTS ${prefix}/bin/bmpchecker)
  execute_process(COMMAND ${prefix}/bin/bmpchecker ${WORK_DIR}/roundtrip.bmp ${WORK_DIR}/checker.bmp
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result)
    message(FATAL_ERROR "the installed bmpchecker failed (${result}): ${output}")
  endif()
  # The C host of docs/targets.md against the installed header and module
  # alone, as C99: it paints exactly as bmpchecker does.
  if(C_COMPILER AND C_HOST_SOURCE)
    file(GLOB_RECURSE module ${prefix}/*/ZIDUVIDEZUDIZADUV.so)
    get_filename_component(module_dir "${module}" DIRECTORY)
    execute_process(COMMAND ${C_COMPILER} -std=c99 -Wall -Wextra -Wpedantic -Werror
                            ${C_HOST_SOURCE} -I${prefix}/include ${module}
                            -Wl,-rpath,${module_dir} -o ${WORK_DIR}/paint
                    RESULT_VARIABLE result)
    if(result)
      message(FATAL_ERROR "building the C host against the installed module failed: ${result}")
    endif()
    execute_process(COMMAND ${WORK_DIR}/paint ${WORK_DIR}/roundtrip.bmp ${WORK_DIR}/c-host.bmp
                    RESULT_VARIABLE result OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/checker.bmp
                            ${WORK_DIR}/c-host.bmp RESULT_VARIABLE differ)
    if(result OR differ)
      message(FATAL_ERROR "the C host failed (${result}) or differs from bmpchecker (${differ})")
    endif()
  endif()
endif()

# pkg-config, looking only at the scratch prefix (the .pc file lives in the
# library directory, which GNUInstallDirs may make lib/<multiarch>).
find_program(PKG_CONFIG_EXECUTABLE pkg-config)
if(NOT PKG_CONFIG_EXECUTABLE)
  message(WARNING "pkg-config is not installed (scripts/install-deps.sh test installs it): "
                  "skipping the pkg-config consumer")
  return()
endif()
file(GLOB_RECURSE pc_files ${prefix}/quarvel.pc)
list(LENGTH pc_files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one installed quarvel.pc, found: ${pc_files}")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --cflags --libs quarvel
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "pkg-config --cflags --libs quarvel failed: ${result}")
endif()
execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --modversion quarvel
                OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT version STREQUAL "${VERSION}")
  message(FATAL_ERROR "quarvel.pc gives version '${version}', not ${VERSION}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
execute_process(COMMAND ${CXX_COMPILER} -std=c++17 ${SOURCE_DIR}/consumer.cpp ${flags}
                        -o ${WORK_DIR}/consumer-pkg-config
                RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the consumer with `pkg-config --cflags --libs quarvel` "
                      "(${flags}) failed: ${result}")
endif()
run_consumer(${WORK_DIR}/consumer-pkg-config)
