include(GoogleTest)

set(BELVARION_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
# Line tables and function names are what a crash backtrace needs; full debug information makes every object and
# the shared precompiled header much larger and slower to write and load. The header and its users must agree.
set(BELVARION_DEBUG_INFO -g1)

# One precompiled header of the framework and the standard library, shared by every target of ours.
add_library(belvarion_pch STATIC "${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp")
target_link_libraries(belvarion_pch PUBLIC belvarion_juce)
target_compile_options(belvarion_pch PRIVATE ${BELVARION_WARNINGS} ${BELVARION_DEBUG_INFO})
target_precompile_headers(belvarion_pch PRIVATE
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstring> <functional> <memory> <mutex> <optional>
  <string> <thread> <utility> <vector>
  <juce_core/juce_core.h>
  <juce_events/juce_events.h>
  <juce_data_structures/juce_data_structures.h>
  <juce_audio_basics/juce_audio_basics.h>
  <juce_audio_formats/juce_audio_formats.h>
  <juce_dsp/juce_dsp.h>
  <juce_graphics/juce_graphics.h>
  <juce_gui_basics/juce_gui_basics.h>
  <juce_gui_extra/juce_gui_extra.h>
  <juce_audio_devices/juce_audio_devices.h>
  <juce_audio_processors/juce_audio_processors.h>
  <juce_audio_utils/juce_audio_utils.h>
  <juce_cryptography/juce_cryptography.h>)

# Every translation unit pays for loading the precompiled header (hundreds of megabytes), which costs more than
# compiling most of our files. Compiling each target's sources in batches pays it once per batch.
option(BELVARION_UNITY_BUILD "Compile each target's sources in batches" ON)
set(BELVARION_UNITY_BATCH 12 CACHE STRING "Sources per batch when compiling in batches")

function(belvarion_use_pch target)
  target_precompile_headers(${target} REUSE_FROM belvarion_pch)
  target_compile_options(${target} PRIVATE ${BELVARION_WARNINGS} ${BELVARION_DEBUG_INFO})
  # Test programs spend most of their compile time optimising assertion macros, not the code they test (which
  # the libraries carry at full optimisation): a lighter level halves their cost.
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/tests/" _belvarion_in_tests)
  if(_belvarion_in_tests EQUAL 0)
    target_compile_options(${target} PRIVATE -O1)
  endif()
  if(BELVARION_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${BELVARION_UNITY_BATCH})
  endif()
  # The source list of every target, for the test that finds helpers two files of one target both name.
  file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/batch_sources/${target}.txt"
       CONTENT "${CMAKE_CURRENT_SOURCE_DIR}\n$<TARGET_PROPERTY:${target},SOURCES>\n")
endfunction()

# belvarion_add_library(<target> SOURCES ... [DEPENDS ...])
# A static library of one folder of the source tree. Headers are included from the repository root
# ("audio/fx/MasterProcessor.h").
function(belvarion_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PUBLIC belvarion_juce ${ARG_DEPENDS})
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

# belvarion_add_test(<name> LABEL <label> SOURCES ... [DEPENDS ...] [TIMEOUT <seconds>])
# One test executable per source folder; every test case is its own ctest test.
function(belvarion_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;DEPENDS" ${ARGN})
  set(target belvarion_${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE belvarion_test_support ${ARG_DEPENDS})
  belvarion_use_pch(${target})
  # The real-time trap replaces the allocator and lock entry points for every library loaded with the test,
  # including plug-ins opened at run time: the executable exports its symbols.
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  belvarion_test_timeout(ARG_TIMEOUT ${ARG_TIMEOUT})
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# belvarion_add_benchmark(<name> SOURCES ... [DEPENDS ...])
function(belvarion_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  set(target belvarion_${name}_bench)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE benchmark::benchmark ${ARG_DEPENDS})
  belvarion_use_pch(${target})
endfunction()
