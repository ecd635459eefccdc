# The settings-saves check, run on small trees this test writes: each way of calling the framework's save of a store
# outside files/ fails naming its file and line; the one writer, an owner's save handed down, the saves of other
# classes, texts and comments that only name a call, and the saves of files/ and tests/ pass.
# cmake -DCHECK=<belvarion_settings_saves_check> -DWORK=<empty folder> -P settings_saves_check_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/tree_check_outcome.cmake")
set(failing_tree "a tree that saves the settings past their one writer")
set(passing_tree "a tree whose settings saves go through their one writer")

function(run_check tree expect_failure expected_text)
  expect_tree_check("${tree}" "${expect_failure}" "${expected_text}" "${CHECK}" "${tree}")
endfunction()

function(write_tree tree)
  # The stores' names the bad lines use are declared here: a member in a header, a parameter, a function that
  # returns one, and an auto taken from the framework's getter.
  file(WRITE "${tree}/src/Holder.h"
       "struct Holder { juce::PropertiesFile* settings = nullptr; };\n"
       "std::unique_ptr<juce::PropertiesFile> openStore (const juce::File& settings);\n"
       "juce::PropertiesFile::Options storeOptions();\n")
  file(WRITE "${tree}/src/Fine.cpp"
       "// settings->saveIfNeeded(); a comment may name it\n"
       "void keep (juce::PropertiesFile& store) { belvarion::settingssave::saveIfNeeded (store); }\n"
       "auto* user = appProperties.getUserSettings();\n"
       "const auto outcome = belvarion::settingssave::saveIfNeeded (*user, refusal);\n"
       "if (! owner.saveAudioSettings (*settings)) return;\n"
       "saveSettings();\n"
       "const auto text = juce::String (\"settings->save()\");\n"
       "scenes.save();\n"
       "document->save();\n"
       "library.saveEntriesCache (libraries, entries);\n")
  # Where the one writer is, and the tests' fixtures.
  file(WRITE "${tree}/files/SettingsSave.cpp" "if (! store.needsToBeSaved()) return {};\nstore.save();\n")
  file(WRITE "${tree}/tests/SomeTest.cpp" "juce::PropertiesFile store (file, options);\nASSERT_TRUE (store.save());\n")
endfunction()

file(REMOVE_RECURSE "${WORK}")

write_tree("${WORK}/fine")
run_check("${WORK}/fine" FALSE "")

# Each way, on the third line of a file of its own (written without the semicolons a CMake list would split them at).
set(saves
    "settings->saveIfNeeded()"
    "if (! settings.saveIfNeeded ())"
    "appProperties.saveIfNeeded()"
    "store->save()"
    "return user->save()"
    "if (auto* s = appProperties.getUserSettings()) s->save()"
    "appProperties.getUserSettings()->save()"
    "openStore (file)->save()"
    "ok = store.juce::PropertiesFile::save()")

set(n 0)
foreach(code IN LISTS saves)
  math(EXPR n "${n} + 1")
  write_tree("${WORK}/save${n}")
  file(WRITE "${WORK}/save${n}/src/Bad.cpp"
       "#include \"src/Holder.h\"\nvoid f (juce::PropertiesFile& store) {\n    ${code}\n}\n")
  run_check("${WORK}/save${n}" TRUE "src/Bad.cpp:3: the framework's save of the settings store")
endforeach()

file(REMOVE_RECURSE "${WORK}")
