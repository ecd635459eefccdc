# The framework is compiled exactly once, into belvarion_juce. Every other target links it and sees the same
# configuration macros; linking the juce:: module targets anywhere else would compile the modules a second time
# and break the one-definition rule.

set(BELVARION_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_cryptography
  juce_graphics juce_gui_basics juce_gui_extra juce_opengl
  juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils juce_dsp)

add_library(belvarion_juce STATIC)
foreach(module IN LISTS BELVARION_JUCE_MODULES)
  # Of the DSP module only what the program calls is compiled (juce_dsp_used.cpp).
  if(NOT module STREQUAL "juce_dsp")
    target_link_libraries(belvarion_juce PRIVATE juce::${module})
  endif()
  list(APPEND BELVARION_JUCE_MODULE_DEFS JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()
target_sources(belvarion_juce PRIVATE "${CMAKE_CURRENT_LIST_DIR}/juce_dsp_used.cpp")

target_compile_definitions(belvarion_juce PUBLIC
  ${BELVARION_JUCE_MODULE_DEFS}
  JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
  JUCE_STANDALONE_APPLICATION=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_USE_DARK_SPLASH_SCREEN=1
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=1
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
  JUCE_ALSA=1
  JUCE_JACK=1
  JUCE_PLUGINHOST_VST3=1
  JUCE_PLUGINHOST_VST=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_PLUGINHOST_AU=0
  JUCE_USE_FLAC=1
  JUCE_USE_OGGVORBIS=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_USE_LAME_AUDIO_FORMAT=0
  JUCE_USE_WINDOWS_MEDIA_FORMAT=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
  LINUX=1
  $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

target_include_directories(belvarion_juce SYSTEM PUBLIC "${JUCE_MODULES_DIR}")

# The framework's graph sizes its output buffer to the channels of each block it plays, while a render sequence it
# has just built starts that buffer at another shape: every rebuild (a plug-in loaded, a chain wired anew) made the
# first block after it free and allocate on the audio thread, where a free can wait for another thread's allocator
# lock. The graph is compiled from a copy whose call keeps the room it already has when that is enough. The copy
# sits beside a copy of its module's source, so that this one include finds it first; the module's other files are
# found in the framework's own folder. A framework whose call reads otherwise is compiled as it stands.
set(BELVARION_JUCE_PROCESSORS_DIR "${JUCE_MODULES_DIR}/juce_audio_processors")
set(BELVARION_JUCE_OWN_DIR "${CMAKE_BINARY_DIR}/framework/juce_audio_processors")
file(READ "${BELVARION_JUCE_PROCESSORS_DIR}/processors/juce_AudioProcessorGraph.cpp" BELVARION_GRAPH_SOURCE)
set(BELVARION_GRAPH_SIZING "currentAudioOutputBuffer.setSize (jmax (1, buffer.getNumChannels()), numSamples);")
string(FIND "${BELVARION_GRAPH_SOURCE}" "${BELVARION_GRAPH_SIZING}" BELVARION_GRAPH_SIZING_AT)
if(BELVARION_GRAPH_SIZING_AT EQUAL -1)
  message(WARNING "The framework's graph does not size its output buffer as expected: compiled as it stands")
else()
  string(REPLACE "${BELVARION_GRAPH_SIZING}"
    "currentAudioOutputBuffer.setSize (jmax (1, buffer.getNumChannels()), numSamples, false, false, true);"
    BELVARION_GRAPH_SOURCE "${BELVARION_GRAPH_SOURCE}")
  # Written only when it changed, so that a new configure does not compile the module again.
  file(WRITE "${BELVARION_JUCE_OWN_DIR}/processors/juce_AudioProcessorGraph.cpp.new" "${BELVARION_GRAPH_SOURCE}")
  file(COPY_FILE "${BELVARION_JUCE_OWN_DIR}/processors/juce_AudioProcessorGraph.cpp.new"
    "${BELVARION_JUCE_OWN_DIR}/processors/juce_AudioProcessorGraph.cpp" ONLY_IF_DIFFERENT)
  file(COPY_FILE "${BELVARION_JUCE_PROCESSORS_DIR}/juce_audio_processors.cpp"
    "${BELVARION_JUCE_OWN_DIR}/juce_audio_processors.cpp" ONLY_IF_DIFFERENT)
  get_target_property(BELVARION_PROCESSORS_SOURCES juce_audio_processors INTERFACE_SOURCES)
  list(TRANSFORM BELVARION_PROCESSORS_SOURCES REPLACE "^${BELVARION_JUCE_PROCESSORS_DIR}/juce_audio_processors\\.cpp$"
    "${BELVARION_JUCE_OWN_DIR}/juce_audio_processors.cpp")
  set_target_properties(juce_audio_processors PROPERTIES INTERFACE_SOURCES "${BELVARION_PROCESSORS_SOURCES}")
  set_source_files_properties("${BELVARION_JUCE_OWN_DIR}/juce_audio_processors.cpp" PROPERTIES
    COMPILE_OPTIONS "-iquote${BELVARION_JUCE_PROCESSORS_DIR}")
endif()

# The framework's JACK device names its client after a plug-in's name or else "JUCEJack"; a player's patchbay
# shows the program's own name. Only the framework's JACK source reads it.
target_compile_definitions(belvarion_juce PRIVATE JUCE_JACK_CLIENT_NAME="Belvarion")

pkg_check_modules(BELVARION_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
  flac vorbisenc vorbisfile vorbis ogg libpng libjpeg freetype2 fontconfig alsa gl zlib jack)

# libcurl (and the dozens of libraries it brings) is opened the first time a transfer is made, by the framework
# and by our own distribution stream, instead of being mapped at every program start: only its header is used
# here, and its run-time name (BELVARION_CURL_SONAME) is read from the library pkg-config found.
include("${CMAKE_CURRENT_LIST_DIR}/LibrarySoname.cmake")
pkg_check_modules(BELVARION_CURL REQUIRED libcurl)
belvarion_library_soname(BELVARION_CURL_SONAME curl libcurl.so.4 ${BELVARION_CURL_LINK_LIBRARIES})
target_include_directories(belvarion_juce SYSTEM PUBLIC ${BELVARION_CURL_INCLUDE_DIRS})

target_link_libraries(belvarion_juce PUBLIC
  PkgConfig::BELVARION_SYSTEM_LIBS
  Threads::Threads
  ${CMAKE_DL_LIBS}
  rt)

# The compiler's garbage collector walks everything in its heap, the loaded precompiled header (hundreds of
# megabytes) included, each time the heap grows by the default share: with room to grow before collecting, a batch
# of sources compiles in a tenth to a sixth less time, for a few hundred megabytes more at the largest batch.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(BELVARION_COMPILER_MEMORY "SHELL:--param ggc-min-expand=200" "SHELL:--param ggc-min-heapsize=524288")
else()
  set(BELVARION_COMPILER_MEMORY "")
endif()

# The framework's own sources trip many warnings that are not ours to fix. Its debug information is left out:
# it doubles the framework's compile and link time, and a backtrace still names the framework's functions.
target_compile_options(belvarion_juce PRIVATE -w -g0 ${BELVARION_COMPILER_MEMORY})

# The widget, window and OpenGL modules run on the message thread only, and little of their time is spent in their
# own code: painting is the graphics module's (optimised fully, like everything the audio thread calls). Of the
# audio utilities the program uses only the device selector and the waveform thumbnail. Built at the first
# optimisation level they compile in two thirds of the time.
foreach(module IN ITEMS juce_gui_basics juce_gui_extra juce_opengl juce_audio_utils)
  set_source_files_properties("${JUCE_MODULES_DIR}/${module}/${module}.cpp" PROPERTIES COMPILE_OPTIONS "-O1")
endforeach()

# The tests' fixture plug-ins are shared objects built on this same library, so it is compiled position
# independent. Without semantic interposition the code is the same as for a program: calls inside the framework are
# still inlined and bound directly.
set_target_properties(belvarion_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(belvarion_juce PRIVATE -fno-semantic-interposition)
