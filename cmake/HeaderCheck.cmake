# belvarion_add_header_check(): the target belvarion_header_check, never part of a plain build. It compiles every
# header of the tree on its own: one generated source per header that includes it twice and nothing else, built
# without a precompiled header and with the include folders and definitions of the target whose folder holds the
# header. Every other source is compiled after the shared precompiled header, which brings the whole framework and
# much of the standard library, so a header that forgot an include still compiles there and breaks the first time
# someone includes it elsewhere. Including it twice also shows a header without its include guard.
#
# A header that is made to be read only at one place inside a source (a loop body written once for several lane
# widths) says so with the comment "// header-check: part of <file>" near its top; it is left out.
#
#   cmake --build <folder> --target belvarion_header_check
#
# Compiling some five hundred headers on their own takes many processor minutes (each one parses the framework's
# headers again), which is why it is a separate target and not part of every build.
function(belvarion_add_header_check)
  set(targets "")
  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(defined DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS defined)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE" OR type STREQUAL "MODULE_LIBRARY"
         OR type STREQUAL "SHARED_LIBRARY")
        get_target_property(source_dir ${target} SOURCE_DIR)
        # The framework library and the generated resource libraries hold no header of ours.
        if(source_dir MATCHES "^${PROJECT_SOURCE_DIR}/" AND NOT target MATCHES "^belvarion_pch")
          list(APPEND targets ${target})
        endif()
      endif()
    endforeach()
  endwhile()

  # Each header goes with the target that lists it among its sources, else with the target defined in the deepest
  # folder above it; of two targets in one folder, the last defined (a folder's helper programs come before the
  # test program whose headers they share).
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.h$")
        get_filename_component(source "${source}" ABSOLUTE BASE_DIR "${source_dir}")
        set_property(GLOBAL PROPERTY "BELVARION_HEADER_OWNER:${source}" ${target})
      endif()
    endforeach()
  endforeach()
  set(patterns "")
  foreach(root IN ITEMS app audio bench dsp engine midi model nord organ pads plugins resources scenes services soundfont
                        studio tests ui)
    list(APPEND patterns "${PROJECT_SOURCE_DIR}/${root}/*.h")
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
  set(checked "")
  set(out "${PROJECT_BINARY_DIR}/header_check")
  foreach(header IN LISTS headers)
    file(STRINGS "${header}" marker LIMIT_COUNT 1 REGEX "// header-check: part of ")
    if(marker)
      continue()
    endif()
    get_property(owner GLOBAL PROPERTY "BELVARION_HEADER_OWNER:${header}")
    if(NOT owner)
      set(owner_length 0)
      foreach(target IN LISTS targets)
        get_target_property(source_dir ${target} SOURCE_DIR)
        string(LENGTH "${source_dir}" length)
        if(header MATCHES "^${source_dir}/" AND NOT length LESS owner_length)
          set(owner ${target})
          set(owner_length ${length})
        endif()
      endforeach()
    endif()
    if(NOT owner)
      continue()
    endif()
    file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${header}")
    string(MAKE_C_IDENTIFIER "${relative}" name)
    set(source "${out}/${name}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "#include \"${relative}\"\n#include \"${relative}\"\n" @ONLY)
    list(APPEND checked_${owner} "${source}")
    list(APPEND checked ${owner})
  endforeach()
  list(REMOVE_DUPLICATES checked)

  add_custom_target(belvarion_header_check)
  foreach(owner IN LISTS checked)
    set(library belvarion_header_check_${owner})
    add_library(${library} OBJECT EXCLUDE_FROM_ALL ${checked_${owner}})
    # What the owner is compiled with: its folders and definitions with those the libraries it links bring. The
    # framework's folders are named as system folders first, so that its own warnings stay quiet as they do in
    # every other build.
    target_include_directories(${library} SYSTEM PRIVATE
                               "$<TARGET_PROPERTY:belvarion_juce,INTERFACE_SYSTEM_INCLUDE_DIRECTORIES>")
    target_include_directories(${library} PRIVATE "${PROJECT_SOURCE_DIR}"
                               "$<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>")
    target_compile_definitions(${library} PRIVATE "$<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>")
    target_compile_options(${library} PRIVATE ${BELVARION_WARNINGS} -O0 -g0)
    set_target_properties(${library} PROPERTIES UNITY_BUILD OFF)
    # Headers generated by the build (the embedded resources) come first.
    foreach(generated IN ITEMS belvarion_resources belvarion_nord_catalog_data)
      if(TARGET ${generated})
        add_dependencies(${library} ${generated})
      endif()
    endforeach()
    add_dependencies(belvarion_header_check ${library})
  endforeach()
endfunction()
