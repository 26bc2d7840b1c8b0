# libyuv comes without a CMake package or pkg-config file: the target
# libyuv::libyuv, for the build and for the installed kit's package.
if(NOT TARGET libyuv::libyuv)
  find_library(FK_LIBYUV_LIBRARY yuv REQUIRED)
  find_path(FK_LIBYUV_INCLUDE_DIR libyuv.h REQUIRED)
  add_library(libyuv::libyuv UNKNOWN IMPORTED)
  set_target_properties(libyuv::libyuv PROPERTIES
    IMPORTED_LOCATION "${FK_LIBYUV_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${FK_LIBYUV_INCLUDE_DIR}")
endif()
