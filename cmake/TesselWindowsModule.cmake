# The Windows side of the effect module, Vexa_Tessel.aex: its export
# directory (module-definition file) and its PiPL resource. Included from
# plugin/CMakeLists.txt when building for Windows, after the Vexa_Tessel
# target exists.

# The export directory: the name "Vexa_Tessel.aex" and the two entry points at
# ordinals 1 and 2. With a .def file the linker exports nothing else.
target_sources(Vexa_Tessel PRIVATE ${PROJECT_SOURCE_DIR}/plugin/entry/Vexa_Tessel.def)
# No link time stamp, so the same sources give the same file; the module is
# a library of a windowed program, not a console one.
target_link_options(Vexa_Tessel PRIVATE -Wl,--no-insert-timestamp -Wl,--subsystem,windows)

# --- Native programs ---------------------------------------------------------
# The resource bytes come from the same function the tests check, run on the
# build machine, so they can never drift from a hand-typed copy. A
# cross-build cannot run its own programs, so it takes tessel_pipl_dump from
# a native build of this same tree; the Windows tests also compare against
# that build's module and tessel-raw. Either name one that is already built
# (tools/windows-build.sh passes the Linux build of tools/test.sh), or leave it
# empty and one is built here.
set(TESSEL_NATIVE_BUILD_DIR "" CACHE PATH
    "A built native build of this tree (empty: build one inside this build)")

if(TESSEL_NATIVE_BUILD_DIR)
  # Written by the native build (cli/raw/CMakeLists.txt).
  set(_tessel_native_paths ${TESSEL_NATIVE_BUILD_DIR}/tessel-native-tools.cmake)
  if(NOT EXISTS ${_tessel_native_paths})
    message(FATAL_ERROR "${TESSEL_NATIVE_BUILD_DIR} is not a native build of Vexa Tessel "
                        "(no tessel-native-tools.cmake): configure and build it first")
  endif()
  include(${_tessel_native_paths})
  set(_tessel_native_target "")
elseif(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(_tessel_native_dir ${PROJECT_BINARY_DIR}/native)
  set(TESSEL_NATIVE_PIPL_TOOL ${_tessel_native_dir}/tessel_pipl_dump)
  set(TESSEL_NATIVE_MODULE ${_tessel_native_dir}/Vexa_Tessel.so)
  set(TESSEL_NATIVE_DRIVER ${_tessel_native_dir}/tessel-raw)
  # Configured without the toolchain file: the build machine's compiler. The
  # native build is incremental, so asking it every time is cheap and picks
  # up edits.
  ExternalProject_Add(tessel_native
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_tessel_native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_TESTS=OFF
               -DTESSEL_BUILD_BENCH=OFF -DTESSEL_BUILD_CLI=OFF
               -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${_tessel_native_dir}
               -DCMAKE_LIBRARY_OUTPUT_DIRECTORY=${_tessel_native_dir}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_tessel_native_dir}
                  --target tessel_pipl_dump Vexa_Tessel tessel_raw
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${TESSEL_NATIVE_PIPL_TOOL} ${TESSEL_NATIVE_MODULE} ${TESSEL_NATIVE_DRIVER})
  set(_tessel_native_target tessel_native)
else()
  message(FATAL_ERROR "Building on Windows itself needs TESSEL_NATIVE_BUILD_DIR")
endif()
# For tests/windows.
set(TESSEL_NATIVE_PIPL_TOOL ${TESSEL_NATIVE_PIPL_TOOL} CACHE INTERNAL "")
set(TESSEL_NATIVE_MODULE ${TESSEL_NATIVE_MODULE} CACHE INTERNAL "")
set(TESSEL_NATIVE_DRIVER ${TESSEL_NATIVE_DRIVER} CACHE INTERNAL "")
set(TESSEL_NATIVE_TARGET "${_tessel_native_target}" CACHE INTERNAL "")

# --- The PiPL resource -------------------------------------------------------
set(TESSEL_PIPL_BIN ${PROJECT_BINARY_DIR}/pipl/Vexa_Tessel.pipl CACHE INTERNAL "")
set(_tessel_pipl_rc ${PROJECT_BINARY_DIR}/pipl/Vexa_Tessel.rc)
set(_tessel_pipl_res ${PROJECT_BINARY_DIR}/pipl/Vexa_Tessel_rc.obj)
configure_file(${PROJECT_SOURCE_DIR}/plugin/entry/Vexa_Tessel.rc.in ${_tessel_pipl_rc} @ONLY)

add_custom_command(
  OUTPUT ${TESSEL_PIPL_BIN}
  COMMAND ${TESSEL_NATIVE_PIPL_TOOL} ${TESSEL_PIPL_BIN}
  DEPENDS ${TESSEL_NATIVE_PIPL_TOOL} ${_tessel_native_target}
  COMMENT "Writing the PiPL resource bytes"
  VERBATIM)
add_custom_command(
  OUTPUT ${_tessel_pipl_res}
  COMMAND ${CMAKE_RC_COMPILER} --input ${_tessel_pipl_rc} --output ${_tessel_pipl_res}
          --output-format coff
  DEPENDS ${_tessel_pipl_rc} ${TESSEL_PIPL_BIN}
  COMMENT "Compiling the PiPL resource"
  VERBATIM)
add_custom_target(tessel_pipl_resource DEPENDS ${_tessel_pipl_res} ${TESSEL_PIPL_BIN})
add_dependencies(Vexa_Tessel tessel_pipl_resource)
set_source_files_properties(${_tessel_pipl_res} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
target_sources(Vexa_Tessel PRIVATE ${_tessel_pipl_res})

# The release archive (target tessel_release).
include(${CMAKE_CURRENT_LIST_DIR}/TesselRelease.cmake)
