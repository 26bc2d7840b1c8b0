# Installing the kit: `cmake --install build --prefix P` installs
#
#   P/include/face_kit/       the public headers (src/api/ and every header of
#                             the kit they include, no other)
#   P/lib/face_kit/           the static libraries the public classes need
#   P/lib/cmake/FaceKit/      the CMake package: find_package(FaceKit CONFIG)
#                             gives FaceKit::face_kit
#   P/lib/pkgconfig/face_kit.pc
#   P/bin/face_detect
#   P/share/face_kit/models/  the default model bundle
#
# The libraries are those the target `api` reaches through its link
# interface; their Debian dependencies are found again by the package and
# named by the pkg-config file (see _fk_install_dependency).
include(GNUInstallDirs)

set(FK_INSTALL_INCLUDE_DIR "${CMAKE_INSTALL_INCLUDEDIR}/face_kit")
set(FK_INSTALL_LIBRARY_DIR "${CMAKE_INSTALL_LIBDIR}/face_kit")
set(FK_INSTALL_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/FaceKit")
set(FK_INSTALL_PKGCONFIG_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(FK_INSTALL_MODEL_DIR "${CMAKE_INSTALL_DATADIR}/face_kit/models")

# Where a program finds the installed models: beside itself (a program in
# P/bin, wherever P is), else under the prefix the build was configured for.
file(RELATIVE_PATH _fk_program_models "${CMAKE_INSTALL_FULL_BINDIR}"
     "${CMAKE_INSTALL_FULL_DATADIR}/face_kit/models")
set(FK_INSTALL_DEFINITIONS FK_PROGRAM_MODEL_DIR="${_fk_program_models}"
    FK_INSTALLED_MODEL_DIR="${CMAKE_INSTALL_FULL_DATADIR}/face_kit/models")

# How the installed package finds a dependency of the libraries again, and
# how pkg-config names it. Sets <prefix>_FIND (CMake statements),
# <prefix>_REQUIRES (pkg-config modules), <prefix>_LIBS (linker flags) and
# <prefix>_ITEM (the link item in the package).
function(_fk_install_dependency item prefix)
  set(find "")
  set(requires "")
  set(libs "")
  set(link "${item}")
  if(item MATCHES "^absl::(.+)$")
    set(find "find_dependency(absl)")
    set(requires "absl_${CMAKE_MATCH_1}")
  elseif(item STREQUAL "protobuf::libprotobuf-lite")
    set(find "find_dependency(Protobuf)")
    set(requires protobuf-lite)
  elseif(item STREQUAL "flatbuffers::flatbuffers")
    set(find "find_dependency(FlatBuffers)")
    set(requires flatbuffers)
  elseif(item STREQUAL "Eigen3::Eigen")
    set(find "find_dependency(Eigen3 3.4 NO_MODULE)")
    set(requires eigen3)
  elseif(item STREQUAL "ICU::uc")
    set(find "find_dependency(ICU 72 COMPONENTS uc)")
    set(requires icu-uc)
  elseif(item STREQUAL "Threads::Threads")
    set(find "find_dependency(Threads)")
    set(libs -pthread)
  elseif(item STREQUAL "Halide::Runtime")
    # Headers only: the kit links its own copy of the runtime.
    set(find "find_dependency(HalideHelpers 14)")
  elseif(item STREQUAL "ZLIB::ZLIB")
    set(find "find_dependency(ZLIB)")
    set(requires zlib)
  elseif(item STREQUAL "PNG::PNG")
    set(find "find_dependency(PNG)")
    set(requires libpng)
  elseif(item STREQUAL "JPEG::JPEG")
    set(find "find_dependency(JPEG)")
    set(requires libjpeg)
  elseif(item MATCHES "^PkgConfig::(LIBZIP|LIBWEBP)$")
    # Debian's libzip CMake file names tools that are not installed; libwebp
    # has none.
    string(TOLOWER "${CMAKE_MATCH_1}" module)
    set(find "find_dependency(PkgConfig)"
             "pkg_check_modules(${CMAKE_MATCH_1} REQUIRED IMPORTED_TARGET ${module})")
    set(requires ${module})
  elseif(item STREQUAL "libyuv::libyuv")
    set(find "include(\"\${CMAKE_CURRENT_LIST_DIR}/FaceKitLibyuv.cmake\")")
    set(libs -lyuv)
  elseif(item MATCHES "^/.*/lib([^/]+)\\.(so|a)$")
    # A library the build found by its path, such as XNNPACK.
    set(name "${CMAKE_MATCH_1}")
    string(MAKE_C_IDENTIFIER "FaceKit_${name}_LIBRARY" variable)
    set(find "find_library(${variable} ${name} REQUIRED)")
    set(libs -l${name})
    set(link "\${${variable}}")
  elseif(item MATCHES "^[A-Za-z0-9_]+$")
    set(libs -l${item})
  else()
    message(FATAL_ERROR "The installed kit does not know how to find '${item}', which the "
                        "public classes link: add it to _fk_install_dependency in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}.")
  endif()
  set(${prefix}_FIND "${find}" PARENT_SCOPE)
  set(${prefix}_REQUIRES "${requires}" PARENT_SCOPE)
  set(${prefix}_LIBS "${libs}" PARENT_SCOPE)
  set(${prefix}_ITEM "${link}" PARENT_SCOPE)
endfunction()

# Walks the link interface of `item`, depth first: kit targets end up in
# _FK_INSTALL_TARGETS after everything they link, the other items in
# _FK_INSTALL_EXTERNAL. Each kit target's link interface, as the package
# states it, goes into its property FK_INSTALL_LINKS.
function(_fk_install_walk item)
  get_property(seen GLOBAL PROPERTY _FK_INSTALL_SEEN)
  if(item IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY _FK_INSTALL_SEEN "${item}")
  if(NOT TARGET ${item} OR item MATCHES "::")
    set_property(GLOBAL APPEND PROPERTY _FK_INSTALL_EXTERNAL "${item}")
    return()
  endif()
  get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
  set(stated)
  foreach(link IN LISTS links)
    if(link MATCHES "^::@" OR link STREQUAL "links-NOTFOUND")
      continue()  # directory markers of target_link_libraries
    endif()
    set(wrapper "")
    if(link MATCHES "^\\$<(LINK_ONLY:|LINK_LIBRARY:WHOLE_ARCHIVE,)(.*)>$")
      set(wrapper "${CMAKE_MATCH_1}")
      set(link "${CMAKE_MATCH_2}")
      if(wrapper MATCHES "WHOLE_ARCHIVE")
        set_property(GLOBAL PROPERTY _FK_INSTALL_WHOLE_${link} ON)
      endif()
    elseif(link MATCHES "\\$<")
      message(FATAL_ERROR "${item} links '${link}', which the installed kit cannot state")
    endif()
    _fk_install_walk("${link}")
    if(TARGET ${link} AND NOT link MATCHES "::")
      set(link "FaceKit::${link}")
    else()
      _fk_install_dependency("${link}" dep)
      set(link "${dep_ITEM}")
    endif()
    if(wrapper)
      set(link "$<${wrapper}${link}>")
    endif()
    list(APPEND stated "${link}")
  endforeach()
  set_property(TARGET ${item} PROPERTY FK_INSTALL_LINKS "${stated}")
  set_property(GLOBAL APPEND PROPERTY _FK_INSTALL_TARGETS ${item})
endfunction()

function(_fk_install_rules)
  set(out "${PROJECT_BINARY_DIR}/face_kit_install")
  _fk_install_walk(api)
  get_property(targets GLOBAL PROPERTY _FK_INSTALL_TARGETS)
  get_property(external GLOBAL PROPERTY _FK_INSTALL_EXTERNAL)

  # The package's targets, and the libraries in link order (a library
  # before those it needs), whole where the build links them whole.
  set(archives)
  set(whole_archives)
  set(code "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(links ${target} FK_INSTALL_LINKS)
    if(type STREQUAL "STATIC_LIBRARY")
      install(TARGETS ${target} ARCHIVE DESTINATION "${FK_INSTALL_LIBRARY_DIR}")
      get_target_property(name ${target} OUTPUT_NAME)
      if(name)
        message(FATAL_ERROR "${target}: the installed kit names libraries after their targets")
      endif()
      set(file "${CMAKE_STATIC_LIBRARY_PREFIX}${target}${CMAKE_STATIC_LIBRARY_SUFFIX}")
      string(APPEND code "add_library(FaceKit::${target} STATIC IMPORTED)\n"
             "set_target_properties(FaceKit::${target} PROPERTIES\n"
             "  IMPORTED_LOCATION \"\${_fk_prefix}/${FK_INSTALL_LIBRARY_DIR}/${file}\"\n")
      get_property(whole GLOBAL PROPERTY _FK_INSTALL_WHOLE_${target})
      if(whole)
        list(PREPEND whole_archives "\${libdir}/${file}")
      else()
        list(PREPEND archives "\${libdir}/${file}")
      endif()
    else()
      string(APPEND code "add_library(FaceKit::${target} INTERFACE IMPORTED)\n"
             "set_target_properties(FaceKit::${target} PROPERTIES\n")
    endif()
    string(APPEND code "  INTERFACE_LINK_LIBRARIES \"${links}\")\n")
  endforeach()

  set(finds)
  set(requires)
  set(libs)
  foreach(item IN LISTS external)
    _fk_install_dependency("${item}" dep)
    list(APPEND finds ${dep_FIND})
    list(APPEND requires ${dep_REQUIRES})
    list(APPEND libs ${dep_LIBS})
  endforeach()
  list(REMOVE_DUPLICATES finds)
  list(JOIN finds "\n" finds)
  list(REMOVE_DUPLICATES requires)
  list(REMOVE_DUPLICATES libs)

  # The package: FaceKitConfig.cmake finds the dependencies and includes
  # FaceKitTargets.cmake, which states the libraries relative to itself.
  file(RELATIVE_PATH to_prefix "${CMAKE_INSTALL_PREFIX}/${FK_INSTALL_PACKAGE_DIR}"
       "${CMAKE_INSTALL_PREFIX}")
  file(CONFIGURE OUTPUT "${out}/FaceKitTargets.cmake" @ONLY CONTENT
"# The kit's libraries, as installed.
get_filename_component(_fk_prefix \"\${CMAKE_CURRENT_LIST_DIR}/${to_prefix}\" ABSOLUTE)
${code}
add_library(FaceKit::face_kit INTERFACE IMPORTED)
set_target_properties(FaceKit::face_kit PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES \"\${_fk_prefix}/${FK_INSTALL_INCLUDE_DIR}\"
  INTERFACE_COMPILE_FEATURES cxx_std_17
  INTERFACE_LINK_LIBRARIES FaceKit::api)
unset(_fk_prefix)
")
  file(CONFIGURE OUTPUT "${out}/FaceKitConfig.cmake" @ONLY CONTENT
"# find_package(FaceKit CONFIG) gives the target FaceKit::face_kit: the
# face-detection kit's public classes with their include directory and
# everything they link.
include(CMakeFindDependencyMacro)
${finds}
if(NOT TARGET FaceKit::face_kit)
  include(\"\${CMAKE_CURRENT_LIST_DIR}/FaceKitTargets.cmake\")
endif()
")
  install(FILES "${out}/FaceKitConfig.cmake" "${out}/FaceKitTargets.cmake"
          "${PROJECT_SOURCE_DIR}/cmake/FaceKitLibyuv.cmake"
          DESTINATION "${FK_INSTALL_PACKAGE_DIR}")

  # The pkg-config file, relative to itself too.
  file(RELATIVE_PATH pc_to_prefix "${CMAKE_INSTALL_PREFIX}/${FK_INSTALL_PKGCONFIG_DIR}"
       "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
  list(JOIN archives " " archives)
  list(JOIN whole_archives " " whole_archives)
  list(JOIN requires " " requires)
  list(JOIN libs " " libs)
  file(CONFIGURE OUTPUT "${out}/face_kit.pc" @ONLY CONTENT
"prefix=\${pcfiledir}/${pc_to_prefix}
includedir=\${prefix}/${FK_INSTALL_INCLUDE_DIR}
libdir=\${prefix}/${FK_INSTALL_LIBRARY_DIR}

Name: face_kit
Description: Face-detection kit: the public face-detection classes
Version: 0
Cflags: -I\${includedir}
Libs: -Wl,--whole-archive ${whole_archives} -Wl,--no-whole-archive ${archives}
Libs.private: ${libs}
Requires.private: ${requires}
")
  install(FILES "${out}/face_kit.pc" DESTINATION "${FK_INSTALL_PKGCONFIG_DIR}")

  # The public headers, found by the compiler once the build has written the
  # generated ones.
  file(GLOB public_headers "${FK_SOURCE_ROOT}/api/*.h")
  set(includes "$<TARGET_PROPERTY:api,INCLUDE_DIRECTORIES>")
  file(GENERATE OUTPUT "${out}/headers.cmake" CONTENT
"set(FK_COMPILER \"${CMAKE_CXX_COMPILER}\")
set(FK_INCLUDES \"${includes}\")
set(FK_PUBLIC_HEADERS \"${public_headers}\")
set(FK_SOURCE_ROOT \"${FK_SOURCE_ROOT}\")
set(FK_GENERATED_ROOT \"${FK_GENERATED_ROOT}\")
set(FK_PROJECT_ROOTS \"${PROJECT_SOURCE_DIR};${PROJECT_BINARY_DIR}\")
set(FK_HEADER_DESTINATION \"${FK_INSTALL_INCLUDE_DIR}\")
")
  install(CODE "include(\"${out}/headers.cmake\")\ninclude(\"${PROJECT_SOURCE_DIR}/cmake/FaceKitInstallHeaders.cmake\")")

  install(TARGETS face_detect RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
  install(DIRECTORY "${FK_MODEL_BUNDLE_DIR}/" DESTINATION "${FK_INSTALL_MODEL_DIR}"
          FILES_MATCHING PATTERN "*.tflite" PATTERN "*.pb")
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _fk_install_rules)
