# A copy of the room ROOM with one file added that includes a header of
# another room through "../", checked as the build checks the room itself:
# the check must refuse it (the test looks for its message).
#   cmake -DROOM=cli/files -DWORK=DIR -DGUARD=cmake/TesselIncludeRoots.cmake -P plant_dotdot.cmake
include(${GUARD})
get_filename_component(_name ${ROOM} NAME)
set(_copy ${WORK}/${_name})
file(REMOVE_RECURSE ${_copy})
file(COPY ${ROOM} DESTINATION ${WORK})
file(WRITE ${_copy}/planted.cpp "#include \"../render/frame_render.h\"\n")
tessel_check_include_root(${_copy})
message(STATUS "the planted include in ${_copy} was not refused")
