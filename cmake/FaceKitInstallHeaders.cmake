# Run by `cmake --install`: installs the public headers and every header of
# the kit they include, as the compiler finds them in the built tree. Set by
# the caller: FK_COMPILER, FK_INCLUDES, FK_PUBLIC_HEADERS, FK_SOURCE_ROOT,
# FK_GENERATED_ROOT, FK_PROJECT_ROOTS and FK_HEADER_DESTINATION.
# True when `path` lies in one of `roots`.
function(_fk_under path roots out)
  set(${out} OFF PARENT_SCOPE)
  foreach(root IN LISTS roots)
    string(FIND "${path}" "${root}/" at)
    if(at EQUAL 0)
      set(${out} ON PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The kit's folders are searched as the build searches them; the
# dependencies' as system folders, the compiler's own excepted.
set(include_flags)
list(REMOVE_DUPLICATES FK_INCLUDES)
foreach(dir IN LISTS FK_INCLUDES)
  _fk_under("${dir}/" "${FK_PROJECT_ROOTS}" ours)
  if(ours)
    list(APPEND include_flags "-I${dir}")
  elseif(NOT dir MATCHES "^/usr(/local)?/include/?$")
    list(APPEND include_flags "-isystem" "${dir}")
  endif()
endforeach()
set(headers)
foreach(public IN LISTS FK_PUBLIC_HEADERS)
  execute_process(
    COMMAND "${FK_COMPILER}" -x c++ -std=c++17 -MM -MT x ${include_flags} "${public}"
    OUTPUT_VARIABLE rule ERROR_VARIABLE error RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${public} does not compile in the built tree; build it first:\n${error}")
  endif()
  string(REGEX REPLACE "\\\\\n" " " rule "${rule}")
  string(REGEX REPLACE "^x:[ \t]*" "" rule "${rule}")
  separate_arguments(rule UNIX_COMMAND "${rule}")
  list(APPEND headers ${rule})
endforeach()
list(REMOVE_DUPLICATES headers)

foreach(header IN LISTS headers)
  get_filename_component(header "${header}" ABSOLUTE)
  set(relative "")
  foreach(root "${FK_SOURCE_ROOT}" "${FK_GENERATED_ROOT}")
    _fk_under("${header}" "${root}" in_root)
    if(in_root)
      file(RELATIVE_PATH relative "${root}" "${header}")
    endif()
  endforeach()
  if(NOT relative)
    _fk_under("${header}" "${FK_PROJECT_ROOTS}" ours)
    if(ours)
      message(FATAL_ERROR "A public header includes ${header}, which is not installed")
    endif()
    continue()  # a header of a dependency
  endif()
  get_filename_component(folder "${relative}" DIRECTORY)
  file(INSTALL "${header}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${FK_HEADER_DESTINATION}/${folder}")
endforeach()
