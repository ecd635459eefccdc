# Fails when a source file holds a hex escape with more than two digits, such as "H\xc3\xadbrido". The compiler
# reads every hex digit after \x into one escape ("\xadb"), keeps a byte it has cut down and only warns, so the text
# comes out broken on screen. Write the text itself in UTF-8 (juce::String::fromUTF8), or end the literal after the
# escape ("H\xc3\xad" "brido").
#
# cmake -DSOURCE_DIR=<tree> -DROOTS=<folder>,<folder>,... [-DSTAMP=<file>] -P CheckHexEscapes.cmake
# ROOTS are the folders below SOURCE_DIR to check; without them the whole tree but build folders and hidden ones.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "CheckHexEscapes: SOURCE_DIR is not set")
endif()

set(patterns "")
if(ROOTS)
  string(REPLACE "," ";" roots "${ROOTS}")
  foreach(root IN LISTS roots)
    list(APPEND patterns "${SOURCE_DIR}/${root}/*.cpp" "${SOURCE_DIR}/${root}/*.h" "${SOURCE_DIR}/${root}/*.c"
                         "${SOURCE_DIR}/${root}/*.mm")
  endforeach()
else()
  set(patterns "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.c" "${SOURCE_DIR}/*.mm")
endif()

file(GLOB_RECURSE sources LIST_DIRECTORIES false ${patterns})

set(found "")
foreach(source IN LISTS sources)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
  # Only the project's own sources: not a build folder inside the tree, not hidden folders.
  if(relative MATCHES "^(build[^/]*|\\.[^/]*)/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "\\\\x[0-9a-fA-F][0-9a-fA-F][0-9a-fA-F]")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    string(APPEND found "\n  ${relative}: ${line}")
  endforeach()
endforeach()

if(found)
  message(FATAL_ERROR "A hex escape runs into the next hex digit (the compiler cuts the byte and the text breaks). "
                      "Write the text in UTF-8 with juce::String::fromUTF8, or end the literal after the escape:"
                      "${found}")
endif()

if(STAMP)
  file(TOUCH "${STAMP}")
endif()
