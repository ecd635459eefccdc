# The regular-opens check, run on small trees this test writes: each way of opening a file outside files/ fails
# naming its file, line and kind; opens through files/, texts and comments that only name a call, a member named
# open, and the opens of files/, tests/ and an allowed file pass.
# cmake -DCHECK=<belvarion_regular_opens_check> -DWORK=<empty folder> -P regular_opens_check_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/tree_check_outcome.cmake")
set(failing_tree "a tree that opens a file outside files/")
set(passing_tree "a tree whose opens go through files/")

function(run_check tree expect_failure expected_text)
  expect_tree_check("${tree}" "${expect_failure}" "${expected_text}" "${CHECK}" "${tree}")
endfunction()

function(write_tree tree)
  file(WRITE "${tree}/src/Fine.cpp"
       "// juce::FileInputStream in (file); a comment may name it\n"
       "auto in = belvarion::files::openRegularFile (file);\n"
       "auto reader = formats.createReaderFor (std::move (stream));\n"
       "juce::ZipFile zip (new juce::MemoryInputStream (data, false), true);\n"
       "const auto text = juce::String (\"file.loadFileAsString()\");\n"
       "bool KitSynth::open (const juce::File& file) { return request.open (url, 10); }\n"
       "std::unique_ptr<juce::PropertiesFile> openStore (const juce::File& settings);\n"
       "void keep (juce::PropertiesFile& settings, juce::PropertiesFile* other);\n"
       "juce::InputStream* createInputStream() override;\n"
       "n.fs->fluid_synth_sfload (n.synth, held.nameForLibrary().toRawUTF8(), 0);\n")
  # Where the opens are made, the tests, and a file the check's list allows.
  file(WRITE "${tree}/files/RegularFiles.cpp" "const int fd = ::open (path, O_RDONLY | O_NONBLOCK);\n")
  file(WRITE "${tree}/tests/SomeTest.cpp" "juce::FileInputStream in (file);\n")
  file(WRITE "${tree}/studio/CameraSource.cpp" "const int fd = ::open (path, O_RDWR | O_NONBLOCK);\n")
endfunction()

file(REMOVE_RECURSE "${WORK}")

write_tree("${WORK}/fine")
run_check("${WORK}/fine" FALSE "")

# Each kind of open, on the third line of a file of its own (written without the semicolons a CMake list would
# split them at).
set(opens
    "loadFileAsData|if (! file.loadFileAsData (bytes))"
    "loadFileAsString|auto text = file.loadFileAsString()"
    "createInputStream|auto stream = file.createInputStream()"
    "FileInputStream|juce::FileInputStream in (file)"
    "FileInputSource|thumbnail.setSource (new juce::FileInputSource (file, false))"
    "hasIdenticalContentTo|if (a.hasIdenticalContentTo (b))"
    "copyFileTo|source.copyFileTo (destination)"
    "createReaderFor (File)|reader.reset (formats.createReaderFor (src->file))"
    "ZipFile (File)|juce::ZipFile zip (partFile)"
    "PropertiesFile|juce::PropertiesFile settings (settingsFile, options)"
    "PropertiesFile|auto store = std::make_unique<juce::PropertiesFile> (settings, options)"
    "XmlDocument|auto xml = juce::parseXML (file)"
    "fopen|FILE* f = std::fopen (path, \"rb\")"
    "ifstream|std::ifstream in (path)"
    "open|const int fd = ::open (path, flags)"
    "open|const int fd = open (path, O_RDONLY)"
    "a library given a path|ov_fopen (file.getFullPathName().toRawUTF8(), &vorbis)"
    "a library given a path|fluid_synth_sfload (synth, file.getFullPathName().toRawUTF8(), 0)")

set(n 0)
foreach(entry IN LISTS opens)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} kind)
  math(EXPR start "${bar} + 1")
  string(SUBSTRING "${entry}" ${start} -1 code)
  math(EXPR n "${n} + 1")
  write_tree("${WORK}/open${n}")
  file(WRITE "${WORK}/open${n}/src/Bad.cpp" "#include \"src/Bad.h\"\n\n    ${code}\n")
  run_check("${WORK}/open${n}" TRUE "src/Bad.cpp:3: ${kind} opens a file outside files/")
endforeach()

file(REMOVE_RECURSE "${WORK}")
