# Installs the build into a fresh prefix and renders with the installed
# tessel from a folder that holds neither the build nor the module.
#   BUILD_DIR  the build tree to install
#   WORK       a scratch folder, emptied first
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/elsewhere")
set(prefix "${WORK}/prefix")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${out}")
endif()
foreach(installed bin/tessel lib/vexa-tessel/Vexa_Tessel.so share/doc/vexa-tessel/README.md
                  share/doc/vexa-tessel/docs/cli.md)
  if(NOT EXISTS "${prefix}/${installed}")
    message(FATAL_ERROR "the install step did not install ${installed}")
  endif()
endforeach()

execute_process(COMMAND "${prefix}/bin/tessel" render --size 64x64 --layer-color 1,1,1,1 -o x.png
                WORKING_DIRECTORY "${WORK}/elsewhere"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed tessel failed (${result}):\n${out}")
endif()
if(NOT EXISTS "${WORK}/elsewhere/x.png")
  message(FATAL_ERROR "the installed tessel wrote no x.png")
endif()

# The module it loaded is the installed one, not the build tree's.
execute_process(COMMAND "${prefix}/bin/tessel" info --json
                WORKING_DIRECTORY "${WORK}/elsewhere"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the installed tessel info failed (${result}):\n${err}")
endif()
string(FIND "${out}" "${prefix}/lib/vexa-tessel/Vexa_Tessel.so" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed tessel did not load the installed module:\n${out}")
endif()

# Its help says where the installed reference is.
execute_process(COMMAND "${prefix}/bin/tessel" help render
                WORKING_DIRECTORY "${WORK}/elsewhere"
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(FIND "${out}" "More: ${prefix}/share/doc/vexa-tessel/docs/cli.md," at)
if(NOT result EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "the installed tessel's help does not name the installed reference (${result}):\n${out}${err}")
endif()
