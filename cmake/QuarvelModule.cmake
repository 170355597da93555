# The module: one exported function, BMPChecker, and nothing else.
set(QUARVEL_MODULE_NAME ZIDUVIDEZUDIZADUV)

add_library(quarvel_module SHARED ${PROJECT_SOURCE_DIR}/checker/BmpChecker.cpp)
target_link_libraries(quarvel_module PRIVATE quarvel_checker quarvel quarvel_platform)
set_target_properties(quarvel_module PROPERTIES
  OUTPUT_NAME ${QUARVEL_MODULE_NAME}
  PREFIX ""
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)
quarvel_compile_options(quarvel_module)

if(WIN32)
  # The export directory (name, one entry at ordinal 1) comes from the
  # module-definition file; the version resource from the .rc file.
  string(REPLACE "." "," QUARVEL_VERSION_COMMAS "${PROJECT_VERSION}")
  string(REPLACE "." ", " QUARVEL_VERSION_SPACED "${PROJECT_VERSION}")
  configure_file(${PROJECT_SOURCE_DIR}/platform/ZIDUVIDEZUDIZADUV.rc.in
                 ${PROJECT_BINARY_DIR}/ZIDUVIDEZUDIZADUV.rc @ONLY)
  target_sources(quarvel_module PRIVATE
    ${PROJECT_SOURCE_DIR}/platform/ModuleEntry.cpp
    ${PROJECT_SOURCE_DIR}/platform/ZIDUVIDEZUDIZADUV.def
    ${PROJECT_BINARY_DIR}/ZIDUVIDEZUDIZADUV.rc)
  if(QUARVEL_ZIG_LIB_DIR)
    # Zig 0.11 builds its libunwind with every entry point marked dllexport,
    # so a DLL linked against it exports _Unwind_* and unw_* beside our one
    # function. The same sources, built here with the exports hidden, come
    # first in the link: they define every symbol the archive would, so none
    # of its members is pulled in.
    enable_language(ASM)
    set(unwind ${QUARVEL_ZIG_LIB_DIR}/libunwind)
    add_library(quarvel_unwind OBJECT
      ${unwind}/src/libunwind.cpp
      ${unwind}/src/Unwind-seh.cpp
      ${unwind}/src/UnwindLevel1.c
      ${unwind}/src/UnwindLevel1-gcc-ext.c
      ${unwind}/src/UnwindRegistersRestore.S
      ${unwind}/src/UnwindRegistersSave.S)
    target_include_directories(quarvel_unwind PRIVATE ${unwind}/include)
    target_compile_definitions(quarvel_unwind PRIVATE _LIBUNWIND_HIDE_SYMBOLS
                                                      _LIBUNWIND_IS_NATIVE_ONLY)
    target_compile_options(quarvel_unwind PRIVATE -fno-exceptions -fno-rtti -funwind-tables
                                                  -w)
    target_sources(quarvel_module PRIVATE $<TARGET_OBJECTS:quarvel_unwind>)
  elseif(MINGW)
    target_link_options(quarvel_module PRIVATE -static -static-libgcc -static-libstdc++)
    # ZIDUVIDEZUDIZADUV.dll.a, which -lZIDUVIDEZUDIZADUV finds.
    set_target_properties(quarvel_module PROPERTIES IMPORT_PREFIX "")
  endif()
else()
  # Hidden visibility keeps our own symbols in; the version script also
  # hides whatever the static libraries and the runtime would add.
  set_target_properties(quarvel_module PROPERTIES
    LINK_DEPENDS ${PROJECT_SOURCE_DIR}/checker/BMPChecker.map)
  target_link_options(quarvel_module PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/checker/BMPChecker.map
    -Wl,-soname,${QUARVEL_MODULE_NAME}.so
    -Wl,--no-undefined)
endif()
