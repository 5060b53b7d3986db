# Include roots. A library whose folder is its only include root reaches
# another library's headers only by linking it, so an include across a
# forbidden line does not compile. A path through "../" would get round
# that, since a quoted include is looked up beside the including file first
# and every root's parent is the tree itself; so no file in a guarded folder
# may name one.
#
#   tessel_guard_include_root(FOLDER)
#       checks FOLDER now (at configure time) and records it, for the test
#       that checks every guarded folder again on each run;
#   cmake -DTESSEL_GUARD_FOLDERS=A;B -P cmake/TesselIncludeRoots.cmake
#       the same check as a script.

function(tessel_check_include_root folder)
  file(GLOB_RECURSE _files "${folder}/*.h" "${folder}/*.cpp")
  foreach(_file IN LISTS _files)
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][.][.][/\\\\]")
    if(_lines)
      list(GET _lines 0 _line)
      string(STRIP "${_line}" _line)
      message(FATAL_ERROR "${_file}: ${_line}\n"
        "reaches out of its include root through \"../\": link the library that owns the "
        "header and name it from that library's root, or move the code to a room that may "
        "use it.")
    endif()
  endforeach()
endfunction()

function(tessel_guard_include_root folder)
  tessel_check_include_root(${folder})
  set_property(GLOBAL APPEND PROPERTY TESSEL_GUARDED_ROOTS ${folder})
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  foreach(_folder IN LISTS TESSEL_GUARD_FOLDERS)
    tessel_check_include_root(${_folder})
  endforeach()
endif()
