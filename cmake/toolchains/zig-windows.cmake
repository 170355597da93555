# Shared part of the Windows toolchains over Zig (zig cc / zig c++ with their
# bundled mingw-w64 runtime and libc++). The including file sets
# QUARVEL_ZIG_TARGET (Zig's target), QUARVEL_ZIG_MACHINE (the machine name
# llvm-cvtres knows) and CMAKE_SYSTEM_PROCESSOR. The pinned Zig comes from
# scripts/install-zig.sh, which installs it on first use.
set(CMAKE_SYSTEM_NAME Windows)

get_filename_component(quarvel_source_dir ${CMAKE_CURRENT_LIST_DIR}/../.. REALPATH)
execute_process(COMMAND ${quarvel_source_dir}/scripts/install-zig.sh
  OUTPUT_VARIABLE quarvel_zig_dir OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE quarvel_zig_status)
if(NOT quarvel_zig_status EQUAL 0)
  message(FATAL_ERROR "scripts/install-zig.sh could not provide Zig")
endif()
set(quarvel_zig ${quarvel_zig_dir}/zig)

# Zig 0.11 has no resource compiler: the .rc file is preprocessed with zig cc
# (Zig's own Windows headers), compiled by llvm-rc and turned into an object
# for the target by llvm-cvtres.
foreach(tool rc cvtres)
  find_program(QUARVEL_LLVM_${tool} NAMES llvm-${tool} llvm-${tool}-14 llvm-${tool}-15 llvm-${tool}-16
    REQUIRED)
endforeach()

# CMake takes one program per compiler, so each gets a wrapper, kept beside
# Zig. The resource compiler's is named like windres, whose command line
# CMake then uses: -O coff, the definitions and include folders, source, object.
get_filename_component(quarvel_wrappers
  ${quarvel_zig_dir}/../../../quarvel-wrappers/${QUARVEL_ZIG_TARGET} REALPATH)
set(quarvel_wrapper_cc "#!/bin/sh\nexec '${quarvel_zig}' cc -target ${QUARVEL_ZIG_TARGET} \"$@\"\n")
set(quarvel_wrapper_cxx "#!/bin/sh\nexec '${quarvel_zig}' c++ -target ${QUARVEL_ZIG_TARGET} \"$@\"\n")
set(quarvel_wrapper_ar "#!/bin/sh\nexec '${quarvel_zig}' ar \"$@\"\n")
set(quarvel_wrapper_ranlib "#!/bin/sh\nexec '${quarvel_zig}' ranlib \"$@\"\n")
set(quarvel_wrapper_windres "#!/bin/sh
# windres-style: [-O coff] [-D...|-I...|other flags]... SOURCE OBJECT
set -e
flags=''
source=''
object=''
while [ $# -gt 0 ]; do
  case $1 in
    -O) shift ;;
    -O*) ;;
    -D|-I) flags=\"$flags $1$2\"; shift ;;
    -D*|-I*) flags=\"$flags $1\" ;;
    *) source=$object; object=$1 ;;
  esac
  shift
done
'${quarvel_zig}' cc -target ${QUARVEL_ZIG_TARGET} -E -xc -DRC_INVOKED $flags \"$source\" -o \"$object.rc\"
'${QUARVEL_LLVM_rc}' -no-preprocess -fo \"$object.res\" \"$object.rc\"
'${QUARVEL_LLVM_cvtres}' -machine:${QUARVEL_ZIG_MACHINE} -out:\"$object\" \"$object.res\" >/dev/null
rm -f \"$object.rc\" \"$object.res\"
")
foreach(wrapper cc cxx ar ranlib windres)
  set(path ${quarvel_wrappers}/${QUARVEL_ZIG_TARGET}-${wrapper})
  set(old "")
  if(EXISTS ${path})
    file(READ ${path} old)
  endif()
  if(NOT old STREQUAL quarvel_wrapper_${wrapper})
    file(WRITE ${path} "${quarvel_wrapper_${wrapper}}")
    file(CHMOD ${path} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
      GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

set(CMAKE_C_COMPILER ${quarvel_wrappers}/${QUARVEL_ZIG_TARGET}-cc)
set(CMAKE_CXX_COMPILER ${quarvel_wrappers}/${QUARVEL_ZIG_TARGET}-cxx)
set(CMAKE_RC_COMPILER ${quarvel_wrappers}/${QUARVEL_ZIG_TARGET}-windres)
set(CMAKE_AR ${quarvel_wrappers}/${QUARVEL_ZIG_TARGET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${quarvel_wrappers}/${QUARVEL_ZIG_TARGET}-ranlib CACHE FILEPATH "")
# Zig's own runtime sources, for what the module must build itself (see
# cmake/QuarvelModule.cmake).
set(QUARVEL_ZIG_LIB_DIR ${quarvel_zig_dir}/lib)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
