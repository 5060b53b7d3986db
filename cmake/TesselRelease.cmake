# The release archive: `cmake --build <windows build> --target tessel_release`
# writes Vexa_Tessel-<version>-win64.zip beside the module, holding
#   Vexa_Tessel.aex   the module
#   INSTALL.txt       where to copy it so the host finds it
#   CONTROLS.txt      the README's description of the controls
#   LICENSE.txt       the licence
# Included from TesselWindowsModule.cmake. The text files get Windows line
# ends; the archive has fixed time stamps and order, so the same module makes
# the same zip.

set(_tessel_release_name Vexa_Tessel-${PROJECT_VERSION}-win64)
set(_tessel_release_stage ${PROJECT_BINARY_DIR}/release/${_tessel_release_name})
set(TESSEL_RELEASE_ZIP ${PROJECT_BINARY_DIR}/${_tessel_release_name}.zip CACHE INTERNAL "")

# The category the host lists the effect under, from the effect's identity.
file(STRINGS ${PROJECT_SOURCE_DIR}/plugin/entry/effect_identity.h _tessel_category_line
     REGEX "kEffectCategory\\[\\] = \"[^\"]*\"")
string(REGEX MATCH "\"([^\"]*)\"" _ "${_tessel_category_line}")
set(TESSEL_EFFECT_CATEGORY "${CMAKE_MATCH_1}")
if(TESSEL_EFFECT_CATEGORY STREQUAL "")
  message(FATAL_ERROR "cannot read kEffectCategory from plugin/entry/effect_identity.h")
endif()

# The controls: the README's "## Controls" section, up to the next heading.
file(READ ${PROJECT_SOURCE_DIR}/README.md _tessel_readme)
string(FIND "${_tessel_readme}" "\n## Controls\n" _tessel_begin)
if(_tessel_begin EQUAL -1)
  message(FATAL_ERROR "README.md has no \"## Controls\" section for the release archive")
endif()
math(EXPR _tessel_begin "${_tessel_begin} + 1")
string(SUBSTRING "${_tessel_readme}" ${_tessel_begin} -1 _tessel_controls)
string(FIND "${_tessel_controls}" "\n## " _tessel_end)
if(NOT _tessel_end EQUAL -1)
  string(SUBSTRING "${_tessel_controls}" 0 ${_tessel_end} _tessel_controls)
endif()
string(STRIP "${_tessel_controls}" _tessel_controls)
set(TESSEL_CONTROLS_TEXT "Vexa Tessel ${PROJECT_VERSION}\n\n${_tessel_controls}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/plugin/entry/effect_identity.h)

configure_file(${PROJECT_SOURCE_DIR}/docs/release/INSTALL.txt.in
               ${_tessel_release_stage}/INSTALL.txt @ONLY NEWLINE_STYLE WIN32)
# NEWLINE_STYLE converts only a template's own line ends, not substituted
# text, so the controls get theirs here; COPYONLY rewrites the file only when
# it changed.
string(REPLACE "\n" "\r\n" _tessel_controls_crlf "${TESSEL_CONTROLS_TEXT}")
file(WRITE ${PROJECT_BINARY_DIR}/release/CONTROLS.txt.new "${_tessel_controls_crlf}")
configure_file(${PROJECT_BINARY_DIR}/release/CONTROLS.txt.new
               ${_tessel_release_stage}/CONTROLS.txt COPYONLY)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE
               ${_tessel_release_stage}/LICENSE.txt @ONLY NEWLINE_STYLE WIN32)

set(_tessel_release_files
  ${_tessel_release_name}/Vexa_Tessel.aex
  ${_tessel_release_name}/INSTALL.txt
  ${_tessel_release_name}/CONTROLS.txt
  ${_tessel_release_name}/LICENSE.txt)
add_custom_command(
  OUTPUT ${TESSEL_RELEASE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Vexa_Tessel> ${_tessel_release_stage}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${TESSEL_RELEASE_ZIP}
  COMMAND ${CMAKE_COMMAND} -E tar cf ${TESSEL_RELEASE_ZIP} --format=zip
          "--mtime=2026-01-01 00:00:00 UTC" -- ${_tessel_release_files}
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/release
  DEPENDS Vexa_Tessel ${_tessel_release_stage}/INSTALL.txt ${_tessel_release_stage}/CONTROLS.txt
          ${_tessel_release_stage}/LICENSE.txt
  COMMENT "Packing ${_tessel_release_name}.zip"
  VERBATIM)
# Part of every Windows build, so the archive always matches the module.
add_custom_target(tessel_release ALL DEPENDS ${TESSEL_RELEASE_ZIP})
