# The Windows side of the effect module, Vexa_Tessel.aex: its export
# directory (module-definition file) and its PiPL resource. Included from
# plugin/CMakeLists.txt when building for Windows, after the Vexa_Tessel
# target exists.

# The export directory: the name "Vexa_Tessel.aex" and the two entry points at
# ordinals 1 and 2. With a .def file the linker exports nothing else.
target_sources(Vexa_Tessel PRIVATE ${PROJECT_SOURCE_DIR}/plugin/entry/Vexa_Tessel.def)

# --- The PiPL tool ----------------------------------------------------------
# The resource bytes come from the same function the tests check, run on the
# build machine, so they can never drift from a hand-typed copy. A
# cross-build cannot run its own Windows binaries, so it needs a native build
# of tessel_pipl_dump: either given (tools/windows-build.sh passes the one from
# the Linux build) or built here from this same source tree.
set(TESSEL_PIPL_TOOL "" CACHE FILEPATH
    "Native tessel_pipl_dump that writes the PiPL bytes (built here when empty)")

if(TESSEL_PIPL_TOOL)
  if(NOT EXISTS "${TESSEL_PIPL_TOOL}")
    message(FATAL_ERROR "TESSEL_PIPL_TOOL does not exist: ${TESSEL_PIPL_TOOL}")
  endif()
  set(_tessel_pipl_tool "${TESSEL_PIPL_TOOL}")
  set(_tessel_pipl_tool_dep "${TESSEL_PIPL_TOOL}")
elseif(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(_tessel_native_dir ${PROJECT_BINARY_DIR}/pipl-native)
  set(_tessel_pipl_tool ${_tessel_native_dir}/tessel_pipl_dump)
  # Configured without the toolchain file: the host's own compiler. Only the
  # tool is built; the native build is incremental, so always asking it is
  # cheap and picks up edits to the PiPL source.
  ExternalProject_Add(tessel_pipl_native
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${_tessel_native_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DTESSEL_BUILD_TESTS=OFF
               -DTESSEL_BUILD_BENCH=OFF -DTESSEL_BUILD_CLI=OFF
               -DCMAKE_RUNTIME_OUTPUT_DIRECTORY=${_tessel_native_dir}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${_tessel_native_dir} --target tessel_pipl_dump
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${_tessel_pipl_tool})
  set(_tessel_pipl_tool_dep tessel_pipl_native)
else()
  # Building on Windows itself: the tool is one of this build's programs.
  set(_tessel_pipl_tool $<TARGET_FILE:tessel_pipl_dump>)
  set(_tessel_pipl_tool_dep tessel_pipl_dump)
endif()

# --- The PiPL resource -------------------------------------------------------
set(TESSEL_PIPL_BIN ${PROJECT_BINARY_DIR}/pipl/Vexa_Tessel.pipl)
set(_tessel_pipl_rc ${PROJECT_BINARY_DIR}/pipl/Vexa_Tessel.rc)
set(_tessel_pipl_res ${PROJECT_BINARY_DIR}/pipl/Vexa_Tessel_rc.obj)
configure_file(${PROJECT_SOURCE_DIR}/plugin/entry/Vexa_Tessel.rc.in ${_tessel_pipl_rc} @ONLY)

add_custom_command(
  OUTPUT ${TESSEL_PIPL_BIN}
  COMMAND ${_tessel_pipl_tool} ${TESSEL_PIPL_BIN}
  DEPENDS ${_tessel_pipl_tool_dep}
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
