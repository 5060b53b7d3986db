# OpenImageIO for every target that reads or writes image files (tessel, its
# tests, the benchmark), found and mended once for the whole build.
include_guard(GLOBAL)
find_package(OpenImageIO CONFIG REQUIRED)
# Debian's OpenImageIO package names /usr/include/opencv4 among its include
# folders although OpenCV is an optional extra it does not depend on, and
# CMake refuses a target whose include folders are missing: keep only those
# that exist. Global, so targets in any folder see the mended target.
get_target_property(_tessel_oiio_includes OpenImageIO::OpenImageIO INTERFACE_INCLUDE_DIRECTORIES)
set(_tessel_oiio_existing)
foreach(_dir IN LISTS _tessel_oiio_includes)
  if(EXISTS "${_dir}")
    list(APPEND _tessel_oiio_existing "${_dir}")
  endif()
endforeach()
set_target_properties(OpenImageIO::OpenImageIO PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${_tessel_oiio_existing}" IMPORTED_GLOBAL TRUE)
