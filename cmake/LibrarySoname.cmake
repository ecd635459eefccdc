# belvarion_library_soname(<variable> <stem> <fallback> <library>...)
# The name a library is opened by at run time (its SONAME, such as "libcurl.so.4"), read from the file pkg-config
# found for "lib<stem>.so" among <library>...; <fallback> when none is found or it names none. The programs open
# some large libraries on first use instead of mapping them, with their dependencies, at every start.
function(belvarion_library_soname variable stem fallback)
  set(name "${fallback}")
  foreach(path IN LISTS ARGN)
    get_filename_component(file "${path}" NAME)
    if(file STREQUAL "lib${stem}.so" AND EXISTS "${path}" AND CMAKE_OBJDUMP)
      execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${path}"
                      OUTPUT_VARIABLE dump ERROR_QUIET RESULT_VARIABLE result)
      if(result EQUAL 0 AND dump MATCHES "SONAME[ \t]+([^ \t\r\n]+)")
        set(name "${CMAKE_MATCH_1}")
      endif()
      break()
    endif()
  endforeach()
  message(STATUS "lib${stem} opened at run time as ${name}")
  set(${variable} "${name}" PARENT_SCOPE)
endfunction()
