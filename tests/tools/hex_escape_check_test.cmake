# The hex escape check, run on small trees this test writes: a greedy escape fails and names its file and line,
# escapes that end after two digits pass, and a build folder inside the tree is not read.
# cmake -DCHECK=<CheckHexEscapes.cmake> -DWORK=<empty folder> -P hex_escape_check_test.cmake
set(bs "\\")

include("${CMAKE_CURRENT_LIST_DIR}/tree_check_outcome.cmake")
set(failing_tree "a tree with a greedy escape")
set(passing_tree "a tree without greedy escapes")

function(run_check tree roots expect_failure expected_text)
  expect_tree_check("${tree}" "${expect_failure}" "${expected_text}"
                    "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" "-DROOTS=${roots}" -P "${CHECK}")
endfunction()

file(REMOVE_RECURSE "${WORK}")

# "\xad" followed by "b" is one escape: the literal the console once drew as "H??RIDO".
file(WRITE "${WORK}/greedy/ui/Names.cpp"
     "// names\nconst char* hybrid = \"H${bs}xc3${bs}xadbrido\";\n")
run_check("${WORK}/greedy" "ui" TRUE "ui/Names.cpp: const char* hybrid")

# The same text split after the escape, an escape followed by a letter past f, and \u escapes are fine.
file(WRITE "${WORK}/fine/ui/Names.cpp"
     "const char* a = \"H${bs}xc3${bs}xad\" \"brido\";\nconst char* b = \"Ac${bs}xc3${bs}xbastico\";\nconst char* c = \"${bs}xe2${bs}x86${bs}x90\";\n"
     "const wchar_t d = L'${bs}u2190';\n")
run_check("${WORK}/fine" "ui" FALSE "")

# Only the named folders are read, and without names a build folder of the tree is left out.
file(WRITE "${WORK}/fine/build/generated/Out.cpp" "const char* x = \"${bs}xc3${bs}xadb\";\n")
file(WRITE "${WORK}/fine/other/Out.h" "const char* y = \"${bs}xc3${bs}xadb\";\n")
run_check("${WORK}/fine" "ui" FALSE "")
run_check("${WORK}/fine" "" TRUE "other/Out.h")
file(REMOVE "${WORK}/fine/other/Out.h")
run_check("${WORK}/fine" "" FALSE "")

file(REMOVE_RECURSE "${WORK}")
