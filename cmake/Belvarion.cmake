include(GoogleTest)
include(CheckLinkerFlag)

set(BELVARION_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Line tables and function names are what a crash backtrace needs; full debug information makes every object and
# the shared precompiled header much larger and slower to write and load. The header and its users must agree.
set(BELVARION_DEBUG_INFO -g1)

# What each kind of target is built with, after the build type's flags:
# - the libraries and the programs of the source tree: optimised, with line tables;
# - the test programs: unoptimised and without debug information. Their own code is assertions and set-up, which
#   the optimiser spends most of the compile time on; the code they test is in the libraries, fully optimised.
#   The exceptions are test sources that compute heavily themselves (a reference model of an engine): such a
#   source sets its own optimisation level in its COMPILE_OPTIONS, and then leaves the precompiled header out;
# - the tests' support libraries (the real-time trap sits on every allocation) and helper programs (started once
#   for every step of the crash tests): lightly optimised;
# - the benchmarks: optimised like the code they measure, without debug information (they never crash on stage).
set(BELVARION_TEST_OPTIONS -O0 -g0)
set(BELVARION_TEST_SUPPORT_OPTIONS -O1 -g0)
set(BELVARION_BENCH_OPTIONS -g0)

# The test and benchmark programs link with lld when the toolchain has it: it links the large static programs in
# a fraction of the default linker's time. The release program keeps the default linker.
check_linker_flag(CXX "-fuse-ld=lld" BELVARION_HAVE_LLD)
if(BELVARION_HAVE_LLD)
  set(BELVARION_FAST_LINKER -fuse-ld=lld)
else()
  set(BELVARION_FAST_LINKER "")
endif()

# The unoptimised test programs compile with clang when it is installed (cmake/test_compiler.sh): it instantiates
# the templates of the tests' precompiled header and generates its inline functions once, into an object every test
# program links, where the configured compiler does both again in every batch. The libraries, the program, the
# framework and every test source with an optimisation level of its own keep the configured compiler. A sanitized
# build keeps it everywhere: the two compilers' sanitizer run-times do not mix.
find_program(BELVARION_CLANGXX NAMES clang++ clang++-14)
option(BELVARION_TESTS_WITH_CLANG "Compile the unoptimised test programs with clang when it is installed" ON)
set(BELVARION_TEST_LAUNCHER "")
if(BELVARION_TESTS_WITH_CLANG AND BELVARION_CLANGXX AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT BELVARION_SANITIZE)
  # The build's own launcher (ccache, with its settings) goes on running every batch.
  set(BELVARION_TEST_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/test_compiler.sh;${BELVARION_CLANGXX};${CMAKE_CXX_COMPILER_LAUNCHER};--")
endif()

# The precompiled headers: the standard library and the framework, in two sizes. Loading one costs every batch of
# sources (hundreds of megabytes for the whole framework), so a target whose sources never reach the GUI modules
# takes the small one. The libraries have both sizes; the tests, whose optimisation level differs (a header built
# at one level is refused at another), have only the large one with the test framework: the few test programs that
# never reach the GUI modules pay less for loading it than building the small one would cost.
set(BELVARION_PCH_STANDARD
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <memory> <mutex> <optional>
  <string> <thread> <utility> <vector>)
set(BELVARION_PCH_CORE
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_dsp/juce_dsp.h>
  <juce_cryptography/juce_cryptography.h>)
set(BELVARION_PCH_GUI
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <juce_gui_extra/juce_gui_extra.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_audio_processors/juce_audio_processors.h>
  <juce_audio_utils/juce_audio_utils.h>)
# The test framework without its mocking half: no test uses it, and every test batch would instantiate its templates.
set(BELVARION_PCH_TESTING <gtest/gtest.h>)
# The framework modules whose headers bring in the GUI modules (the audio processors bring the editors).
set(BELVARION_GUI_MODULES
  juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices juce_audio_processors juce_audio_utils juce_opengl)

# _belvarion_pch_target(<variable> <kind> <gui>): the target that builds the precompiled header for targets of
# this kind (lib or test) that reach the GUI modules or not; made on first use.
function(_belvarion_pch_target variable kind gui)
  set(name belvarion_pch)
  if(kind STREQUAL "test")
    string(APPEND name "_tests")
  endif()
  if(NOT gui)
    string(APPEND name "_core")
  endif()
  set(${variable} ${name} PARENT_SCOPE)
  if(TARGET ${name})
    return()
  endif()

  add_library(${name} STATIC "${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp")
  set_target_properties(${name} PROPERTIES ARCHIVE_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/pch")
  target_link_libraries(${name} PUBLIC belvarion_juce)
  set(headers ${BELVARION_PCH_STANDARD} ${BELVARION_PCH_CORE})
  if(gui)
    list(APPEND headers ${BELVARION_PCH_GUI})
  endif()
  if(kind STREQUAL "test")
    target_link_libraries(${name} PUBLIC GTest::gtest)
    list(APPEND headers ${BELVARION_PCH_TESTING})
    target_compile_options(${name} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_COMPILER_MEMORY} ${BELVARION_TEST_OPTIONS})
    if(BELVARION_TEST_LAUNCHER)
      # The header's inline functions compile into an object of their own, which every test program links.
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${BELVARION_TEST_LAUNCHER}")
      set(header "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${name}.dir/cmake_pch.hxx.gch")
      set(code "${CMAKE_CURRENT_BINARY_DIR}/${name}_code.o")
      add_custom_command(OUTPUT "${code}"
        COMMAND "${PROJECT_SOURCE_DIR}/cmake/test_compiler.sh" --code "${BELVARION_CLANGXX}" "${header}" "${code}"
        DEPENDS "${header}" "${PROJECT_SOURCE_DIR}/cmake/test_compiler.sh"
        VERBATIM)
      add_library(${name}_code STATIC "${code}")
      set_source_files_properties("${code}" PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
      set_target_properties(${name}_code PROPERTIES LINKER_LANGUAGE CXX ARCHIVE_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/pch")
      add_dependencies(${name}_code ${name})
    endif()
  else()
    target_compile_options(${name} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_COMPILER_MEMORY} ${BELVARION_DEBUG_INFO})
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# _belvarion_reaches_gui(<variable> <file>): whether the file, through the project's own headers, includes a
# framework module of the GUI. Answers are kept for the whole configure run.
function(_belvarion_reaches_gui variable file)
  get_property(known GLOBAL PROPERTY "BELVARION_REACHES_GUI:${file}" SET)
  if(known)
    get_property(answer GLOBAL PROPERTY "BELVARION_REACHES_GUI:${file}")
    set(${variable} ${answer} PARENT_SCOPE)
    return()
  endif()
  # Provisional answer, so that headers including each other end.
  set_property(GLOBAL PROPERTY "BELVARION_REACHES_GUI:${file}" FALSE)
  set(answer FALSE)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(dir "${file}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(line MATCHES "<(juce_[a-z_]+)/")
      if(CMAKE_MATCH_1 IN_LIST BELVARION_GUI_MODULES)
        set(answer TRUE)
        break()
      endif()
    elseif(line MATCHES "\"([^\"]+)\"")
      set(name "${CMAKE_MATCH_1}")
      foreach(base IN ITEMS "${dir}" "${PROJECT_SOURCE_DIR}")
        if(EXISTS "${base}/${name}" AND NOT IS_DIRECTORY "${base}/${name}")
          get_filename_component(included "${base}/${name}" ABSOLUTE)
          _belvarion_reaches_gui(child "${included}")
          if(child)
            set(answer TRUE)
          endif()
          break()
        endif()
      endforeach()
      if(answer)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "BELVARION_REACHES_GUI:${file}" ${answer})
  set(${variable} ${answer} PARENT_SCOPE)
endfunction()

# Called once a directory's CMakeLists.txt is done, when the target has all its sources: gives it the precompiled
# header its sources need.
function(_belvarion_attach_pch target kind)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  # The tests have only the large header; a library takes the small one unless a source reaches the GUI modules.
  set(gui FALSE)
  set(scanned "${sources}")
  if(kind STREQUAL "test")
    set(gui TRUE)
    set(scanned "")
  endif()
  foreach(source IN LISTS scanned)
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    if(NOT EXISTS "${path}" OR NOT path MATCHES "\\.(c|cc|cpp|cxx|h|hpp)$")
      continue()
    endif()
    _belvarion_reaches_gui(reaches "${path}")
    if(reaches)
      set(gui TRUE)
      break()
    endif()
  endforeach()
  _belvarion_pch_target(pch ${kind} ${gui})
  target_precompile_headers(${target} REUSE_FROM ${pch})
  if(kind STREQUAL "test" AND BELVARION_TEST_LAUNCHER)
    set_target_properties(${target} PROPERTIES CXX_COMPILER_LAUNCHER "${BELVARION_TEST_LAUNCHER}")
    target_link_libraries(${target} PRIVATE ${pch}_code)
  endif()
  # A test source with its own optimisation level cannot use the unoptimised tests' header.
  if(kind STREQUAL "test")
    foreach(source IN LISTS sources)
      get_source_file_property(options "${source}" COMPILE_OPTIONS)
      if(options MATCHES "(^|;)-O[^0]")
        set_source_files_properties("${source}" PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
endfunction()

# The source lists of the targets of this configuration only (a target since removed leaves none behind).
file(REMOVE_RECURSE "${PROJECT_BINARY_DIR}/batch_sources")

# Every translation unit pays for loading the precompiled header (hundreds of megabytes) and for instantiating what
# the framework's headers use, which costs more than compiling most of our files. Compiling each target's sources
# in batches pays it once per batch. 48 sources make the largest batches take about 1.5 GB each to compile.
option(BELVARION_UNITY_BUILD "Compile each target's sources in batches" ON)
set(BELVARION_UNITY_BATCH 48 CACHE STRING "Sources per batch when compiling in batches")

function(belvarion_use_pch target)
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/tests/" _belvarion_in_tests)
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/bench/" _belvarion_in_bench)
  get_target_property(type ${target} TYPE)
  set(pch_kind lib)
  if(_belvarion_in_tests EQUAL 0 AND type STREQUAL "EXECUTABLE" AND target MATCHES "_tests$")
    set(pch_kind test)
    target_compile_options(${target} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_COMPILER_MEMORY} ${BELVARION_TEST_OPTIONS})
    # The tests' precompiled header carries the test framework, whose configuration macros must match.
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
    target_link_options(${target} PRIVATE ${BELVARION_FAST_LINKER})
  elseif(_belvarion_in_tests EQUAL 0)
    target_compile_options(${target} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_COMPILER_MEMORY} ${BELVARION_TEST_SUPPORT_OPTIONS})
    if(type STREQUAL "EXECUTABLE")
      target_link_options(${target} PRIVATE ${BELVARION_FAST_LINKER})
    endif()
  elseif(_belvarion_in_bench EQUAL 0)
    target_compile_options(${target} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_COMPILER_MEMORY} ${BELVARION_BENCH_OPTIONS})
    target_link_options(${target} PRIVATE ${BELVARION_FAST_LINKER})
  else()
    target_compile_options(${target} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_COMPILER_MEMORY} ${BELVARION_DEBUG_INFO})
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _belvarion_attach_pch [[${target}]] [[${pch_kind}]])")
  if(BELVARION_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BELVARION_UNITY_BATCH})
  endif()
  # The source list of every target, for the test that finds helpers two files of one target both name.
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/batch_sources/${target}.txt"
       CONTENT "${CMAKE_CURRENT_SOURCE_DIR}\n$<REMOVE_DUPLICATES:$<TARGET_PROPERTY:${target},SOURCES>>\n")
endfunction()

# belvarion_add_library(<target> SOURCES ... [DEPENDS ...])
# A static library of one folder of the source tree. Headers are included from the repository root
# ("dsp/MasterProcessor.h").
function(belvarion_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC belvarion_juce ${ARG_DEPENDS})
  # The screens and the services behind them run on the message thread and on threads of their own, never on the
  # audio thread, and their time goes to the framework's painting and to the disk and the network. Built at the first
  # optimisation level (as the framework's widget modules are) they compile in two thirds of the time. (A header
  # built at the second level serves the first as well.)
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(folder MATCHES "^(ui|services)(/|$)")
    target_compile_options(${target} PRIVATE -O1)
  endif()
  belvarion_use_pch(${target})
endfunction()

# Sanitized code runs several times slower, and the tests that start child processes for every step slower still:
# in a sanitizer build every test's time limit grows by this factor (tools/sanitize.sh).
if(BELVARION_SANITIZE)
  set(BELVARION_TEST_TIMEOUT_FACTOR 6)
else()
  set(BELVARION_TEST_TIMEOUT_FACTOR 1)
endif()

# belvarion_test_timeout(<variable> <seconds>): a test's time limit for this build.
function(belvarion_test_timeout variable seconds)
  math(EXPR scaled "${seconds} * ${BELVARION_TEST_TIMEOUT_FACTOR}")
  set(${variable} ${scaled} PARENT_SCOPE)
endfunction()

# belvarion_add_test(<name> LABEL <label> SOURCES ... [DEPENDS ...] [TIMEOUT <seconds>] [COST <weight>]
#                    [PROGRAM <program>])
# One test executable per source folder; every test case is its own ctest test. A program whose cases run for
# seconds each gives them a COST: ctest starts them before the cases without one (a fresh build has no timings of
# its own yet), so that the short cases fill the end of the run instead of a long one running alone there.
# The test groups of a folder that name one PROGRAM compile into one executable, belvarion_<program>_tests, whose
# batches mix their sources: every batch pays for loading the precompiled header and instantiating what the
# framework's headers use, a few seconds of processor time, and every executable for its link. They share their
# label, time limit and cost (and so their scheduling); each call adds its sources and the libraries it needs. A
# group whose cases need a state of their own for the whole process (a global test environment that starts an X
# server) keeps a program of its own.
function(belvarion_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;COST;PROGRAM" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_PROGRAM)
    set(ARG_PROGRAM ${name})
  endif()
  set(target belvarion_${ARG_PROGRAM}_tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  belvarion_test_timeout(ARG_TIMEOUT ${ARG_TIMEOUT})
  if(NOT ARG_COST)
    set(ARG_COST 0)
  endif()

  set(traits "${ARG_LABEL}|${ARG_TIMEOUT}|${ARG_COST}|${CMAKE_CURRENT_SOURCE_DIR}")
  if(TARGET ${target})
    get_target_property(known ${target} BELVARION_TEST_TRAITS)
    if(NOT known STREQUAL traits)
      message(FATAL_ERROR "belvarion_add_test(${name}): the program ${ARG_PROGRAM} is made in one folder with one "
                          "label, time limit and cost (${known}), not ${traits}")
    endif()
    target_sources(${target} PRIVATE ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
    return()
  endif()

  add_executable(${target} ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES BELVARION_TEST_TRAITS "${traits}")
  if(ARG_LABEL)
    set_property(GLOBAL APPEND PROPERTY BELVARION_TEST_STAGE_LABELS ${ARG_LABEL})
    set_property(GLOBAL APPEND PROPERTY "BELVARION_TEST_STAGE:${ARG_LABEL}" ${target})
  endif()
  target_link_libraries(${target} PRIVATE belvarion_test_support ${ARG_DEPENDS})
  belvarion_use_pch(${target})
  # The real-time trap replaces the allocator and lock entry points for every library loaded with the test,
  # including plug-ins opened at run time: the executable exports its symbols.
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} COST ${ARG_COST})
endfunction()

# belvarion_discover_workstation_tests(<target> TIMEOUT <seconds>)
# The test cases of a program that starts the real workstation: labelled app and e2e, never side by side (the
# framework allows one workstation per machine; the tests also take turns through a file lock, but a test waiting
# for its turn would hold one of ctest's slots). A list such as the two labels does not survive the discovery's
# PROPERTIES, which would garble every property after it: the labels are set once the cases are known.
# The time limit is the test's own plus a wait for its turn: the turn is machine-wide, and another build's tests
# may hold it.
set(BELVARION_WORKSTATION_TURN_SECONDS 600)
# They take their turns one after another and run for seconds each: ctest starts them first (the highest cost
# first), so that the short tests run beside them instead of the last of them running alone at the end.
set(BELVARION_WORKSTATION_COST 1000)
function(belvarion_discover_workstation_tests target)
  cmake_parse_arguments(ARG "" "TIMEOUT" "" ${ARGN})
  belvarion_test_timeout(timeout ${ARG_TIMEOUT})
  math(EXPR timeout "${timeout} + ${BELVARION_WORKSTATION_TURN_SECONDS}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${target}_CASES
    PROPERTIES TIMEOUT ${timeout} RESOURCE_LOCK belvarion_workstation)
  # Every program that starts the workstation, with what it needs, builds through one target: a test run starts
  # their turns as soon as they are built, while the other test programs still build (tools/setup.sh).
  if(NOT TARGET belvarion_workstation_tests)
    add_custom_target(belvarion_workstation_tests)
  endif()
  add_dependencies(belvarion_workstation_tests ${target})
  set(labels "${CMAKE_CURRENT_BINARY_DIR}/${target}_labels.cmake")
  file(WRITE "${labels}"
    "if(${target}_CASES)\n  set_tests_properties(\${${target}_CASES} PROPERTIES LABELS \"app;e2e\" COST ${BELVARION_WORKSTATION_COST})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels}")
endfunction()

# belvarion_add_benchmark(<name> SOURCES ... [DEPENDS ...])
function(belvarion_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(target belvarion_${name}_bench)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE benchmark::benchmark ${ARG_DEPENDS})
  belvarion_use_pch(${target})
endfunction()

# belvarion_check_hex_escapes_first(): the sources' hex escapes are checked before any target of the tree compiles
# (cmake/CheckHexEscapes.cmake). The compiler reads "H\xc3\xadbrido" as the escape "\xadb", cuts it to a byte and
# only warns; the check turns that into a failed build naming the line. It runs again whenever a source changes.
function(belvarion_check_hex_escapes_first)
  set(roots app audio bench cmake dsp engine files midi model nord organ pads plugins resources scenes services soundfont
            studio tests tools ui)
  set(patterns "")
  foreach(root IN LISTS roots)
    list(APPEND patterns "${PROJECT_SOURCE_DIR}/${root}/*.cpp" "${PROJECT_SOURCE_DIR}/${root}/*.h"
                         "${PROJECT_SOURCE_DIR}/${root}/*.c" "${PROJECT_SOURCE_DIR}/${root}/*.mm")
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS LIST_DIRECTORIES false ${patterns})
  string(REPLACE ";" "," roots "${roots}")
  set(stamp "${PROJECT_BINARY_DIR}/hex_escapes_checked.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}" "-DROOTS=${roots}" "-DSTAMP=${stamp}"
            -P "${PROJECT_SOURCE_DIR}/cmake/CheckHexEscapes.cmake"
    DEPENDS ${sources} "${PROJECT_SOURCE_DIR}/cmake/CheckHexEscapes.cmake"
    COMMENT "Checking that every hex escape of the sources ends after two digits"
    VERBATIM)
  add_custom_target(belvarion_hex_escape_check DEPENDS "${stamp}")

  set(pending "${PROJECT_SOURCE_DIR}")
  while(pending)
    list(POP_FRONT pending directory)
    get_property(children DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "UTILITY" AND NOT type STREQUAL "INTERFACE_LIBRARY")
        add_dependencies(${target} belvarion_hex_escape_check)
      endif()
    endforeach()
  endwhile()
endfunction()

# belvarion_collect_targets(<variable> <directory> <type>): the targets of one type (EXECUTABLE, STATIC_LIBRARY...)
# defined in a directory of the build and the directories under it.
function(belvarion_collect_targets variable directory type)
  set(found "")
  set(pending "${directory}")
  while(pending)
    list(POP_FRONT pending current)
    get_property(children DIRECTORY "${current}" PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${children})
    get_property(targets DIRECTORY "${current}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(target_type ${target} TYPE)
      if(target_type STREQUAL type)
        list(APPEND found ${target})
      endif()
    endforeach()
  endwhile()
  set(${variable} ${found} PARENT_SCOPE)
endfunction()

# belvarion_write_test_stages(): the stages in which a test run builds the test programs and runs their cases
# (tools/setup.sh), one line each: a label, then the programs whose cases carry it. The labels whose programs have
# the most sources come first: their cases run longest, beside the build of the stages after them, and the run ends
# with small stages that build and run quickly.
function(belvarion_write_test_stages)
  get_property(labels GLOBAL PROPERTY BELVARION_TEST_STAGE_LABELS)
  list(REMOVE_DUPLICATES labels)
  set(ranked "")
  foreach(label IN LISTS labels)
    get_property(targets GLOBAL PROPERTY "BELVARION_TEST_STAGE:${label}")
    set(count 0)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      list(LENGTH sources n)
      math(EXPR count "${count} + ${n}")
    endforeach()
    # Zero-padded, so that the sort by text is a sort by number.
    string(LENGTH "${count}" digits)
    math(EXPR padding "6 - ${digits}")
    string(REPEAT "0" ${padding} zeros)
    list(APPEND ranked "${zeros}${count}:${label}")
  endforeach()
  list(SORT ranked ORDER DESCENDING)
  set(content "")
  foreach(entry IN LISTS ranked)
    string(REGEX REPLACE "^[0-9]+:" "" label "${entry}")
    get_property(targets GLOBAL PROPERTY "BELVARION_TEST_STAGE:${label}")
    string(JOIN " " line ${label} ${targets})
    string(APPEND content "${line}\n")
  endforeach()
  file(WRITE "${PROJECT_BINARY_DIR}/test-stages.txt" "${content}")
endfunction()
