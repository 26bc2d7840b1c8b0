# Build helpers shared by every folder under src/.
#
# A folder under src/ is one component. Its library is named after its path
# below src/ with '/' replaced by '_' (src/util/task -> util_task), unless a
# NAME is given. Every header is included relative to src/ (or relative to the
# generated-source root, which mirrors src/).
#
#   fk_library([NAME n] [SRCS ...] [DEPS ...] [PRIVATE_DEPS ...] [ALWAYSLINK])
#     ALWAYSLINK: every program that links the library links all of its
#     objects, also those that nothing names (static registrations).
#     The sources are compiled in units (see FK_LIBRARY_UNITY_BATCH), so the
#     sources of one library must not define the same names, even in unnamed
#     namespaces; SKIP_UNITY_BUILD_INCLUSION keeps a source out of the units.
#   fk_test(stem [SRCS ...] [DEPS ...] [ENV ...] [TIMEOUT s] [OPTIMIZED] [ALONE])
#                                                       stem.cc -> tests of target <folder>_stem
#     Test sources are compiled with FK_TEST_FLAGS and get the common test
#     headers (standard library, GoogleTest, GoogleMock) force-included
#     first, from one precompiled header shared by every test. The tests of
#     a folder share a program and are compiled together (see
#     FK_TEST_UNITY_BATCH), so the sources of a folder's tests must not
#     define the same names, even in unnamed namespaces.
#     ALONE: the test gets a program of its own at once, named <folder>_stem,
#     for a test whose target is changed after the call.
#     OPTIMIZED: for a test whose own code computes a heavy reference (a
#     whole network, millions of cases): compiled with the libraries' flags
#     and without the shared header.
#   fk_benchmark(stem [SRCS ...] [DEPS ...])            stem.cc -> one benchmark
#     Benchmark sources are compiled with FK_BENCHMARK_FLAGS.
#   fk_fuzzer(stem [SRCS ...] [DEPS ...])               stem.cc -> one libFuzzer target
#   fk_proto_library(NAME n PROTOS a.proto ... [DEPS ...] [FULL])
#   fk_flatbuffers_library(NAME n SCHEMAS a.fbs ... [FLATC_ARGS ...] [DEPS ...])
#   fk_halide_generator(NAME n SRCS ... [DEPS ...])
#   fk_halide_pipeline(NAME function FROM generator_target GENERATOR name [PARAMS ...])
#   fk_header_check(name folder ...)                    every header of the folders alone

set(FK_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")
set(FK_GENERATED_ROOT "${PROJECT_BINARY_DIR}/gen")
file(MAKE_DIRECTORY "${FK_GENERATED_ROOT}")

# Every pipeline is compiled for each of these targets, and at run time takes
# the first one the CPU supports: AVX-512, then AVX2, then the baseline x86-64
# (SSE2), which must come last. Never "host": a build must run on any x86-64.
set(FK_HALIDE_TARGETS
    "x86-64-linux-avx-avx2-avx512-avx512_skylake-f16c-fma-sse41"
    "x86-64-linux-avx-avx2-f16c-fma-sse41"
    "x86-64-linux"
    CACHE STRING "Halide targets the image pipelines are compiled for, baseline last")

# Test and benchmark code is compiled more cheaply than the libraries, which
# keep the build type's flags. These flags come after the build type's, so
# they win. Tests spend their time in the libraries, so unoptimised test code
# costs them little; benchmarks stay optimised, with line tables only.
set(FK_TEST_FLAGS "-O0 -g1" CACHE STRING
    "Optimisation and debug flags of test code")
set(FK_BENCHMARK_FLAGS "-O2 -g1" CACHE STRING
    "Optimisation and debug flags of benchmark code")
option(FK_TEST_PCH "Compile tests with a shared precompiled header" ON)
option(FK_LIBRARY_PCH "Compile libraries with shared precompiled headers" ON)
separate_arguments(_fk_test_flags UNIX_COMMAND "${FK_TEST_FLAGS}")
separate_arguments(_fk_benchmark_flags UNIX_COMMAND "${FK_BENCHMARK_FLAGS}")

# Headers that nearly every test includes, parsed once per build tree.
set(FK_TEST_PCH_HEADERS
  <algorithm> <cmath> <cstdarg> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <limits> <map> <memory> <random> <sstream> <string>
  <thread> <utility> <vector>
  [["gmock/gmock.h"]] [["gtest/gtest.h"]])

# Headers that most library sources include, parsed once per build tree:
# standard headers only, so that a header of the kit that forgets one of its
# own includes still fails where it is used.
set(FK_LIBRARY_PCH_HEADERS
  <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
  <limits> <map> <memory> <string> <utility> <vector>)
# The legacy library's sources all stand on its object model.
set(FK_LEGACY_PCH_HEADERS ${FK_LIBRARY_PCH_HEADERS}
  [["vision/zendrik_legacy/ert/Error.h"]] [["vision/zendrik_legacy/esm/InStream.h"]]
  [["vision/zendrik_legacy/ebs/Object.h"]] [["vision/zendrik_legacy/ebs/ClassId.h"]]
  [["vision/zendrik_legacy/ebs/String.h"]] [["vision/zendrik_legacy/ebs/VersionHeader.h"]]
  [["vision/zendrik_legacy/ebs/FieldRecord.h"]])

# The component name of the current folder: src/a/b -> a_b.
function(fk_path_name out)
  file(RELATIVE_PATH rel "${FK_SOURCE_ROOT}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(rel STREQUAL "" OR rel MATCHES "^\\.\\.")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  string(REPLACE "/" "_" name "${rel}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(_fk_register_library target)
  set_property(GLOBAL APPEND PROPERTY FK_LIBRARIES ${target})
endfunction()

function(_fk_common_includes target scope)
  target_include_directories(${target} ${scope} "${FK_SOURCE_ROOT}" "${FK_GENERATED_ROOT}")
endfunction()

# The target that owns a precompiled header of the libraries, made on first
# use: a library without code, compiled with the libraries' flags.
function(_fk_library_pch_owner owner headers)
  if(NOT TARGET ${owner})
    set(src "${PROJECT_BINARY_DIR}/${owner}.cc")
    file(CONFIGURE OUTPUT "${src}"
         CONTENT "// Owner of a precompiled header that libraries share.\n")
    add_library(${owner} STATIC "${src}")
    _fk_common_includes(${owner} PRIVATE)
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
endfunction()

# A library's sources are compiled FK_LIBRARY_UNITY_BATCH at a time, as one
# unit: most of a small source's cost is the headers and inline code that
# its neighbours share. So the sources of one library must not define the
# same names, even in unnamed namespaces, and a macro a source defines is
# #undef'd at its end. A source with flags of its own is compiled alone.
set(FK_LIBRARY_UNITY_BATCH 16 CACHE STRING
    "Sources of one library compiled together (1: each alone)")

# Compiles a library's sources in units, with the shared precompiled header
# of their part of the kit.
function(_fk_library_compile_settings target srcs)
  if(FK_LIBRARY_UNITY_BATCH GREATER 1)
    # In a unit, a class of one source that holds a type of another source's
    # unnamed namespace is legal, yet gcc would warn of it.
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FK_LIBRARY_UNITY_BATCH})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  if(NOT FK_LIBRARY_PCH)
    return()
  endif()
  foreach(src ${srcs})
    _fk_check_source("${src}")
  endforeach()
  file(RELATIVE_PATH rel "${FK_SOURCE_ROOT}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(rel MATCHES "^vision/zendrik_legacy(/|$)")
    _fk_library_pch_owner(fk_legacy_pch "${FK_LEGACY_PCH_HEADERS}")
    target_precompile_headers(${target} REUSE_FROM fk_legacy_pch)
  else()
    _fk_library_pch_owner(fk_library_pch "${FK_LIBRARY_PCH_HEADERS}")
    target_precompile_headers(${target} REUSE_FROM fk_library_pch)
  endif()
endfunction()

function(fk_library)
  cmake_parse_arguments(ARG "ALWAYSLINK" "NAME" "SRCS;DEPS;PRIVATE_DEPS" ${ARGN})
  if(ARG_NAME)
    set(target ${ARG_NAME})
  else()
    fk_path_name(target)
  endif()
  if(ARG_SRCS AND ARG_ALWAYSLINK)
    # The archive is reached only through the interface target, which links
    # it whole wherever it is used.
    add_library(${target}_archive STATIC ${ARG_SRCS})
    _fk_common_includes(${target}_archive PUBLIC)
    target_link_libraries(${target}_archive PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    _fk_library_compile_settings(${target}_archive "${ARG_SRCS}")
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
  elseif(ARG_SRCS)
    add_library(${target} STATIC ${ARG_SRCS})
    _fk_common_includes(${target} PUBLIC)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    _fk_library_compile_settings(${target} "${ARG_SRCS}")
  else()
    add_library(${target} INTERFACE)
    _fk_common_includes(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  _fk_register_library(${target})
endfunction()

# Compile settings shared by every test program; the precompiled header is
# only used where they are exactly the same as its own.
function(_fk_test_settings target)
  _fk_common_includes(${target} PRIVATE)
  target_link_libraries(${target} PRIVATE GTest::gmock_main)
endfunction()

# The target that owns the tests' precompiled header: a test program without
# tests, so that its compile flags are the tests' own.
function(_fk_test_pch_owner out)
  set(owner fk_test_pch)
  if(NOT TARGET ${owner})
    set(src "${PROJECT_BINARY_DIR}/fk_test_pch.cc")
    file(CONFIGURE OUTPUT "${src}"
         CONTENT "// Owner of the precompiled header that every test shares.\n")
    add_executable(${owner} "${src}")
    _fk_test_settings(${owner})
    target_compile_options(${owner} PRIVATE ${_fk_test_flags})
    target_precompile_headers(${owner} PRIVATE ${FK_TEST_PCH_HEADERS})
  endif()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

# The precompiled headers are included ahead of a source's own lines, so a
# macro that a source defines before its first #include would come too late
# to change them: refuse such a source rather than let it build differently.
function(_fk_check_source file)
  get_filename_component(abs "${file}" ABSOLUTE)
  if(NOT abs MATCHES "\\.(cc|cpp|cxx)$" OR NOT EXISTS "${abs}")
    return()
  endif()
  file(STRINGS "${abs}" lines REGEX "^[ \t]*#[ \t]*(include|define|undef)")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include")
      return()
    endif()
    message(FATAL_ERROR
      "${abs}: '${line}' comes before the first #include. Sources get "
      "common headers included first (see FK_TEST_PCH_HEADERS and "
      "FK_LIBRARY_PCH_HEADERS in cmake/FaceKit.cmake), so such a macro would "
      "not reach them: define it with target_compile_definitions on the "
      "target, or move it below the #include lines if no header needs it.")
  endforeach()
endfunction()

# The sanitizer sets each test program is listed under in
# scripts/sanitize-targets ("<sanitizers> <test target>" lines).
set(_fk_sanitize_list "${PROJECT_SOURCE_DIR}/scripts/sanitize-targets")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY
             CMAKE_CONFIGURE_DEPENDS "${_fk_sanitize_list}")
if(EXISTS "${_fk_sanitize_list}")
  file(STRINGS "${_fk_sanitize_list}" _fk_rows REGEX "^[ \t]*[^# \t]")
  foreach(_fk_row ${_fk_rows})
    string(REGEX MATCH "^[ \t]*([^ \t]+)[ \t]+([^ \t]+)" _ "${_fk_row}")
    if(CMAKE_MATCH_2)
      set_property(GLOBAL APPEND PROPERTY _FK_SANITIZE_${CMAKE_MATCH_2} "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endif()

# Every test target name and the program that holds it, "name program" per
# line, for scripts/sanitize; written when the configure step ends.
set(FK_TEST_PROGRAMS_FILE "${PROJECT_BINARY_DIR}/test-programs.txt")
function(_fk_write_test_programs)
  get_property(lines GLOBAL PROPERTY _FK_TEST_PROGRAMS)
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT "${FK_TEST_PROGRAMS_FILE}" CONTENT "${text}\n" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _fk_write_test_programs)

# Test objects are costly mostly for the test framework's templates, which
# every test source instantiates anew. So the tests of one folder that are
# built alike (same flags, environment, time limit and sanitizer lists) go
# into one program and are compiled FK_TEST_UNITY_BATCH sources per unit.
# A test target name stays a build target that builds its program, and
# ctest still lists and runs every test on its own.
set(FK_TEST_UNITY_BATCH 16 CACHE STRING
    "Test sources of one folder compiled together (1: one program per test)")

# Makes one test program from sources, holding the tests of the given test
# target names; each other name becomes a build target that builds it.
function(_fk_test_program target names timeout env optimized srcs deps)
  add_executable(${target} ${srcs})
  _fk_test_settings(${target})
  target_link_libraries(${target} PRIVATE ${deps})
  if(NOT optimized)
    target_compile_options(${target} PRIVATE ${_fk_test_flags})
    if(FK_TEST_PCH)
      _fk_test_pch_owner(owner)
      target_precompile_headers(${target} REUSE_FROM ${owner})
    endif()
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "${env}")
  foreach(name ${names})
    if(NOT name STREQUAL target)
      add_custom_target(${name})
      add_dependencies(${name} ${target})
    endif()
    set_property(GLOBAL APPEND PROPERTY _FK_TEST_PROGRAMS "${name} ${target}")
  endforeach()
endfunction()

function(fk_test stem)
  if(NOT FK_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "OPTIMIZED;ALONE" "TIMEOUT" "SRCS;DEPS;ENV" ${ARGN})
  fk_path_name(prefix)
  set(target ${prefix}_${stem})
  set(srcs ${stem}.cc ${ARG_SRCS})
  if(NOT ARG_OPTIMIZED AND FK_TEST_PCH)
    foreach(src ${srcs})
      _fk_check_source("${src}")
    endforeach()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  if(ARG_ALONE OR FK_TEST_UNITY_BATCH LESS_EQUAL 1)
    _fk_test_program(${target} ${target} ${ARG_TIMEOUT} "${ARG_ENV}" "${ARG_OPTIMIZED}"
                     "${srcs}" "${ARG_DEPS}")
    return()
  endif()
  # Gathered per folder; the programs are made when the folder ends.
  get_property(sets GLOBAL PROPERTY _FK_SANITIZE_${target})
  list(SORT sets)
  string(SHA1 key "${ARG_OPTIMIZED}|${ARG_TIMEOUT}|${ARG_ENV}|${sets}")
  get_property(keys DIRECTORY PROPERTY _FK_TEST_GROUPS)
  if(NOT keys)
    cmake_language(DEFER CALL _fk_test_groups_end)
  endif()
  if(NOT key IN_LIST keys)
    set_property(DIRECTORY APPEND PROPERTY _FK_TEST_GROUPS ${key})
    set_property(DIRECTORY PROPERTY _FK_TEST_${key}_TIMEOUT "${ARG_TIMEOUT}")
    set_property(DIRECTORY PROPERTY _FK_TEST_${key}_OPTIMIZED "${ARG_OPTIMIZED}")
    set_property(DIRECTORY PROPERTY _FK_TEST_${key}_ENV "${ARG_ENV}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY _FK_TEST_${key}_NAMES ${target})
  set_property(DIRECTORY APPEND PROPERTY _FK_TEST_${key}_SRCS ${srcs})
  set_property(DIRECTORY APPEND PROPERTY _FK_TEST_${key}_DEPS ${ARG_DEPS})
endfunction()

# Makes the test programs of the current folder: one per group, named after
# its one test, or <folder>_tests (then _tests_2, ...) when it holds several.
function(_fk_test_groups_end)
  fk_path_name(prefix)
  get_property(keys DIRECTORY PROPERTY _FK_TEST_GROUPS)
  set(number 0)
  foreach(key ${keys})
    get_property(names DIRECTORY PROPERTY _FK_TEST_${key}_NAMES)
    get_property(srcs DIRECTORY PROPERTY _FK_TEST_${key}_SRCS)
    get_property(deps DIRECTORY PROPERTY _FK_TEST_${key}_DEPS)
    get_property(timeout DIRECTORY PROPERTY _FK_TEST_${key}_TIMEOUT)
    get_property(optimized DIRECTORY PROPERTY _FK_TEST_${key}_OPTIMIZED)
    get_property(env DIRECTORY PROPERTY _FK_TEST_${key}_ENV)
    list(REMOVE_DUPLICATES srcs)
    list(REMOVE_DUPLICATES deps)
    list(LENGTH names count)
    if(count EQUAL 1)
      set(program ${names})
    else()
      math(EXPR number "${number} + 1")
      set(program ${prefix}_tests)
      if(number GREATER 1)
        set(program ${prefix}_tests_${number})
      endif()
    endif()
    _fk_test_program(${program} "${names}" ${timeout} "${env}" "${optimized}" "${srcs}"
                     "${deps}")
    if(count GREATER 1)
      set_target_properties(${program} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FK_TEST_UNITY_BATCH})
    endif()
  endforeach()
endfunction()

function(fk_benchmark stem)
  if(NOT FK_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${stem} ${stem}.cc ${ARG_SRCS})
  _fk_common_includes(${stem} PRIVATE)
  target_compile_options(${stem} PRIVATE ${_fk_benchmark_flags})
  target_link_libraries(${stem} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
endfunction()

function(fk_fuzzer stem)
  if(NOT FK_BUILD_FUZZERS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SRCS;DEPS" ${ARGN})
  add_executable(${stem} ${stem}.cc ${ARG_SRCS})
  _fk_common_includes(${stem} PRIVATE)
  target_compile_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${stem} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${stem} PRIVATE ${ARG_DEPS})
endfunction()

# Protocol buffer messages, compiled for the lite runtime. Each .proto must say
# `option optimize_for = LITE_RUNTIME;` and import others by their path below src/.
# FULL: for schemas that extend the descriptor options (custom options), which
# protoc refuses in a lite file: compiled for the full runtime, which only
# their own library links, and linked whole.
function(fk_proto_library)
  cmake_parse_arguments(ARG "FULL" "NAME" "PROTOS;DEPS" ${ARGN})
  fk_path_name(prefix)
  set(target ${prefix}_${ARG_NAME})
  set(srcs)
  foreach(proto ${ARG_PROTOS})
    get_filename_component(abs "${proto}" ABSOLUTE)
    file(RELATIVE_PATH rel "${FK_SOURCE_ROOT}" "${abs}")
    string(REGEX REPLACE "\\.proto$" "" stem "${rel}")
    set(out_cc "${FK_GENERATED_ROOT}/${stem}.pb.cc")
    set(out_h "${FK_GENERATED_ROOT}/${stem}.pb.h")
    add_custom_command(
      OUTPUT "${out_cc}" "${out_h}"
      COMMAND protobuf::protoc --proto_path=${FK_SOURCE_ROOT}
              --cpp_out=${FK_GENERATED_ROOT} "${rel}"
      WORKING_DIRECTORY "${FK_SOURCE_ROOT}"
      DEPENDS "${abs}" protobuf::protoc
      COMMENT "protoc ${rel}"
      VERBATIM)
    list(APPEND srcs "${out_cc}" "${out_h}")
  endforeach()
  if(ARG_FULL)
    # Linked whole, so that every schema registers its options at load time,
    # also those that no code names.
    add_library(${target}_archive STATIC ${srcs})
    _fk_common_includes(${target}_archive PUBLIC)
    target_compile_options(${target}_archive PRIVATE -w)
    target_link_libraries(${target}_archive PUBLIC ${ARG_DEPS} protobuf::libprotobuf)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${target}_archive>")
    # Not part of the aggregate library, which stays on the lite runtime.
  else()
    add_library(${target} STATIC ${srcs})
    _fk_common_includes(${target} PUBLIC)
    # Generated code is not ours to keep warning-free.
    target_compile_options(${target} PRIVATE -w)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} protobuf::libprotobuf-lite)
    _fk_register_library(${target})
  endif()
endfunction()

# FlatBuffers schemas; generated headers are <schema>_generated.h beside the
# schema's path under the generated root.
function(fk_flatbuffers_library)
  cmake_parse_arguments(ARG "" "NAME" "SCHEMAS;FLATC_ARGS;DEPS" ${ARGN})
  fk_path_name(prefix)
  set(target ${prefix}_${ARG_NAME})
  set(outs)
  foreach(schema ${ARG_SCHEMAS})
    get_filename_component(abs "${schema}" ABSOLUTE)
    file(RELATIVE_PATH rel "${FK_SOURCE_ROOT}" "${abs}")
    get_filename_component(dir "${rel}" DIRECTORY)
    get_filename_component(stem "${rel}" NAME_WE)
    set(out "${FK_GENERATED_ROOT}/${dir}/${stem}_generated.h")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND flatbuffers::flatc --cpp --scoped-enums -I "${FK_SOURCE_ROOT}"
              ${ARG_FLATC_ARGS} -o "${FK_GENERATED_ROOT}/${dir}" "${abs}"
      DEPENDS "${abs}" flatbuffers::flatc
      COMMENT "flatc ${rel}"
      VERBATIM)
    list(APPEND outs "${out}")
  endforeach()
  add_custom_target(${target}_generate DEPENDS ${outs})
  add_library(${target} INTERFACE)
  add_dependencies(${target} ${target}_generate)
  _fk_common_includes(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${ARG_DEPS} flatbuffers::flatbuffers)
  _fk_register_library(${target})
endfunction()

# Generated pipelines do not depend on how their generator was built (build
# type, sanitizers), only on its source: every build tree and clone on the
# machine shares them through this cache, keyed by the generator's
# preprocessed source, the compiler and the Halide library. Empty: no cache.
if(DEFINED ENV{FK_HALIDE_CACHE_DIR})
  set(_fk_halide_cache_default "$ENV{FK_HALIDE_CACHE_DIR}")
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(_fk_halide_cache_default "$ENV{XDG_CACHE_HOME}/face_kit/halide")
elseif(DEFINED ENV{HOME})
  set(_fk_halide_cache_default "$ENV{HOME}/.cache/face_kit/halide")
else()
  set(_fk_halide_cache_default "")
endif()
set(FK_HALIDE_CACHE_DIR "${_fk_halide_cache_default}" CACHE PATH
    "Cache of Halide generator outputs shared by build trees (empty: none)")
# The generators of a sanitizer tree are built without its sanitizers and
# take their outputs from the cache like any other tree's: instrumented
# generators take many minutes to run, and what they make does not depend on
# how they were built. With this option (`scripts/sanitize --generators`) a
# sanitizer tree builds them instrumented and runs them even when the cache
# has their outputs, once per generator source: a sanitizer sees every
# generator run, and the outputs must equal the cached ones to the byte.
option(FK_HALIDE_CHECK_GENERATORS
       "Build the generators of a sanitizer tree instrumented and compare their outputs with the cache's" OFF)
set(_fk_halide_cache_script "${CMAKE_CURRENT_LIST_DIR}/halide_cache.sh")

# A Halide generator program, run at build time by fk_halide_pipeline. One
# with DEPS is never cached (its key would have to cover those libraries).
function(fk_halide_generator)
  cmake_parse_arguments(ARG "" "NAME" "SRCS;DEPS" ${ARGN})
  add_halide_generator(${ARG_NAME} SOURCES ${ARG_SRCS} LINK_LIBRARIES ${ARG_DEPS})
  # (One with DEPS links instrumented libraries of the kit, so stays so.)
  if(NOT FK_HALIDE_CHECK_GENERATORS AND NOT ARG_DEPS)
    set_target_properties(${ARG_NAME} PROPERTIES FK_UNINSTRUMENTED ON)
  endif()
  if(NOT FK_HALIDE_CACHE_DIR OR ARG_DEPS)
    return()
  endif()
  # The key: the sources as the compiler sees them, without line markers
  # (which hold the checkout's path).
  set(key "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.generator_key")
  set(sources)
  foreach(src ${ARG_SRCS})
    get_filename_component(abs "${src}" ABSOLUTE)
    list(APPEND sources "${abs}")
  endforeach()
  # Include folders added to the generator after this call count too.
  set(includes "$<TARGET_PROPERTY:${ARG_NAME},INCLUDE_DIRECTORIES>")
  add_custom_command(
    OUTPUT "${key}"
    COMMAND bash "${_fk_halide_cache_script}" key "${key}" "$<TARGET_FILE:${ARG_NAME}>" --
            ${CMAKE_CXX_COMPILER} -std=c++${CMAKE_CXX_STANDARD} -E -P
            "-I${FK_SOURCE_ROOT}" "-I${FK_GENERATED_ROOT}"
            "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
            "-I$<JOIN:$<TARGET_PROPERTY:Halide::Halide,INTERFACE_INCLUDE_DIRECTORIES>,;-I>"
            -MD -MF "${key}.d" -MT "${key}"
            "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=" ${sources}
    DEPFILE "${key}.d"
    DEPENDS ${sources} "${_fk_halide_cache_script}" ${ARG_NAME}
    COMMENT "Halide generator key of ${ARG_NAME}"
    COMMAND_EXPAND_LISTS
    VERBATIM)
  add_custom_target(${ARG_NAME}.key DEPENDS "${key}")
  set_target_properties(${ARG_NAME} PROPERTIES FK_HALIDE_KEY "${key}")
endfunction()

# Runs generator `from` with `args` in the current binary folder, producing
# `outputs` there; through the cache when the generator has a key.
function(_fk_halide_generate from outputs args comment)
  set(abs_outputs ${outputs})
  list(TRANSFORM abs_outputs PREPEND "${CMAKE_CURRENT_BINARY_DIR}/")
  get_target_property(key ${from} FK_HALIDE_KEY)
  if(key)
    set(check -)
    if(FK_HALIDE_CHECK_GENERATORS AND FK_SANITIZE)
      set(check "${FK_SANITIZE}")
    endif()
    set(command bash "${_fk_halide_cache_script}" run "${FK_HALIDE_CACHE_DIR}" "${key}"
                "${check}" "${CMAKE_CURRENT_BINARY_DIR}" -- $<TARGET_FILE:${from}>)
    set(depends "${key}" "${_fk_halide_cache_script}")
  else()
    set(command $<TARGET_FILE:${from}> -o .)
    set(depends)
  endif()
  add_custom_command(
    OUTPUT ${abs_outputs}
    COMMAND ${command} ${args}
    DEPENDS ${from} ${depends}
    WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
    COMMENT "${comment}"
    VERBATIM)
endfunction()

# One ahead-of-time compiled pipeline: a static library exposing `NAME`,
# `NAME_argv` and `NAME_metadata` with C linkage, declared in NAME.h, with an
# object for each of FK_HALIDE_TARGETS and a wrapper that picks one at run
# time. All pipelines share one Halide runtime, made with the first one and
# covering the targets of all.
function(fk_halide_pipeline)
  cmake_parse_arguments(ARG "" "NAME;FROM;GENERATOR" "PARAMS;FEATURES" ${ARGN})
  set(features ${ARG_FEATURES} no_runtime)
  list(JOIN features "-" features)
  set(targets ${FK_HALIDE_TARGETS})
  list(TRANSFORM targets APPEND "-${features}")
  set(objects ${targets})
  list(TRANSFORM objects PREPEND "${ARG_NAME}-")
  list(TRANSFORM objects APPEND ".o")
  list(LENGTH targets target_count)
  if(target_count EQUAL 1)
    set(objects "${ARG_NAME}.o")
  else()
    list(APPEND objects "${ARG_NAME}_wrapper.o")
  endif()

  get_property(runtime GLOBAL PROPERTY FK_HALIDE_RUNTIME)
  if(NOT runtime)
    set(runtime ${ARG_NAME}.runtime)
    set_property(GLOBAL PROPERTY FK_HALIDE_RUNTIME ${runtime})
    _fk_halide_generate(${ARG_FROM} "${runtime}.o"
      "-r;${runtime};-e;object;target=$<JOIN:$<TARGET_PROPERTY:${runtime},FK_HALIDE_RUNTIME_TARGETS>,$<COMMA>>"
      "Halide runtime ${runtime}")
    add_library(${runtime} STATIC "${CMAKE_CURRENT_BINARY_DIR}/${runtime}.o")
    set_target_properties(${runtime} PROPERTIES LINKER_LANGUAGE CXX)
    target_link_libraries(${runtime} INTERFACE Halide::Runtime Threads::Threads ${CMAKE_DL_LIBS})
  endif()
  # The runtime serves every target of every pipeline, without the features
  # that only concern a pipeline's own code.
  set(runtime_targets ${targets})
  list(TRANSFORM runtime_targets REPLACE "-(user_context|no_asserts|no_bounds_query|no_runtime|profile)" "")
  set_property(TARGET ${runtime} APPEND PROPERTY FK_HALIDE_RUNTIME_TARGETS ${runtime_targets})

  list(JOIN targets "," target_string)
  _fk_halide_generate(${ARG_FROM} "${ARG_NAME}.h;${objects}"
    "-n;${ARG_NAME};-d;0;-g;${ARG_GENERATOR};-f;${ARG_NAME};-e;c_header,object;target=${target_string};${ARG_PARAMS}"
    "Halide pipeline ${ARG_NAME}")
  list(TRANSFORM objects PREPEND "${CMAKE_CURRENT_BINARY_DIR}/")
  add_library(${ARG_NAME} STATIC ${objects})
  set_target_properties(${ARG_NAME} PROPERTIES POSITION_INDEPENDENT_CODE ON LINKER_LANGUAGE CXX)
  # Consumers compile against the header only once it is written.
  add_custom_target(${ARG_NAME}.update DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.h")
  add_dependencies(${ARG_NAME} ${ARG_NAME}.update)
  target_include_directories(${ARG_NAME} INTERFACE "${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(${ARG_NAME} INTERFACE ${runtime})
  _fk_register_library(${ARG_NAME})
  # Every generator output of the tree (scripts/sanitize --generators).
  if(NOT TARGET halide_pipelines)
    add_custom_target(halide_pipelines)
  endif()
  add_dependencies(halide_pipelines ${ARG_NAME} ${runtime})
endfunction()

# Compiles every header under the folders (below src/) on its own, each as
# the only line of a generated source, so that a header that builds only
# after another one fails the build (the libraries' sources all come after
# their shared precompiled headers, and the headers they include after one
# another, so nothing else notices). Only the standard headers of the
# libraries' precompiled header come first, as in every library source. The
# test helpers' headers (...TestUtil.h) need GoogleTest: checked when the
# tests are built. Target <name>, part of the build; after the first build
# only the headers whose includes changed compile again.
set(FK_CHECK_HEADERS "core" CACHE STRING
    "Legacy headers compiled on their own: core (the object model: ert, esm, ebs), all, or off")
function(fk_header_check name)
  set(srcs)
  foreach(folder ${ARGN})
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE "${FK_SOURCE_ROOT}"
         "${FK_SOURCE_ROOT}/${folder}/*.h")
    list(SORT headers)
    foreach(header ${headers})
      if(header MATCHES "TestUtil\\.h$" AND NOT FK_BUILD_TESTS)
        continue()
      endif()
      set(src "${PROJECT_BINARY_DIR}/header_check/${header}.cc")
      file(CONFIGURE OUTPUT "${src}" CONTENT "#include \"${header}\"\n")
      list(APPEND srcs "${src}")
    endforeach()
  endforeach()
  add_library(${name} OBJECT ${srcs})
  _fk_common_includes(${name} PRIVATE)
  if(FK_BUILD_TESTS)
    target_link_libraries(${name} PRIVATE GTest::gmock)
  endif()
  if(FK_LIBRARY_PCH)
    _fk_library_pch_owner(fk_library_pch "${FK_LIBRARY_PCH_HEADERS}")
    target_precompile_headers(${name} REUSE_FROM fk_library_pch)
  endif()
endfunction()
