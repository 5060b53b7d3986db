# Checks the release archive: run as
#   cmake -DZIP=... -DMODULE=... -DWORK=... -P check_release_zip.cmake
# It must hold exactly the module (the same bytes as the build's), the
# install note, the controls and the licence, in one folder, with Windows
# line ends in the text files.
foreach(var ZIP MODULE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
if(NOT EXISTS "${ZIP}")
  message(FATAL_ERROR "no release archive at ${ZIP}")
endif()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf "${ZIP}" WORKING_DIRECTORY "${WORK}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot unpack ${ZIP}")
endif()

get_filename_component(name "${ZIP}" NAME_WLE)
file(GLOB_RECURSE found RELATIVE "${WORK}" "${WORK}/*")
list(SORT found)
set(expected ${name}/CONTROLS.txt ${name}/INSTALL.txt ${name}/LICENSE.txt ${name}/Vexa_Tessel.aex)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "archive holds [${found}], want [${expected}]")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}/Vexa_Tessel.aex" "${MODULE}"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the archive's Vexa_Tessel.aex is not the built ${MODULE}")
endif()

# Each text file: what it must say, and CRLF line ends throughout.
set(checks
  "INSTALL.txt|Vexa_Tessel.aex"
  "INSTALL.txt|Plug-ins"
  "CONTROLS.txt|Blend Mode"
  "CONTROLS.txt|Grid Geometry"
  "LICENSE.txt|MIT License")
foreach(check ${checks})
  string(REPLACE "|" ";" parts "${check}")
  list(GET parts 0 file)
  list(GET parts 1 text)
  file(READ "${WORK}/${name}/${file}" content)
  string(FIND "${content}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} does not mention \"${text}\"")
  endif()
  # file(READ) as text drops CRs, so look at the bytes.
  file(READ "${WORK}/${name}/${file}" hex HEX)
  string(REGEX MATCHALL "[0-9a-f][0-9a-f]" bytes "${hex}")
  set(previous "")
  foreach(byte ${bytes})
    if(byte STREQUAL "0a" AND NOT previous STREQUAL "0d")
      message(FATAL_ERROR "${file} has a line end without CR")
    endif()
    set(previous ${byte})
  endforeach()
  if(NOT previous STREQUAL "0a")
    message(FATAL_ERROR "${file} does not end with a line end")
  endif()
endforeach()
message(STATUS "${name}.zip holds the module, INSTALL.txt, CONTROLS.txt and LICENSE.txt")
