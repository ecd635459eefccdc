# The floors check, run on small trees this test writes: an include that reaches a folder its floor may not include
# fails naming its file and line, a table that contradicts itself or a folder without a row fails too, and a tree
# that keeps to its floors passes.
# cmake -DCHECK=<belvarion_floors_check> -DWORK=<empty folder> -P floors_check_test.cmake

include("${CMAKE_CURRENT_LIST_DIR}/tree_check_outcome.cmake")
set(failing_tree "a tree that leaves its floors")
set(passing_tree "a tree that keeps to its floors")

function(run_check tree expect_failure expected_text)
  expect_tree_check("${tree}" "${expect_failure}" "${expected_text}" "${CHECK}" "${tree}")
endfunction()

# Three floors: low/, mid/ over it, top/ over both.
function(write_tree tree)
  file(WRITE "${tree}/README.md"
       "# Tree\n\n## Floors\n\n| folder | holds | may include |\n| --- | --- | --- |\n"
       "| `low/` | the bottom | |\n| `mid/` | the middle | `low/` |\n| `top/` | the top | `low/`, `mid/` |\n\n"
       "## After\n\n| not | a floor |\n| --- | --- |\n| `top/` | `nothing/` |\n")
  file(WRITE "${tree}/low/Base.h" "#pragma once\n")
  file(WRITE "${tree}/mid/Mid.h" "#pragma once\n#include \"low/Base.h\"\n")
  # Beside the file, in its own folder, and a generated header that is nowhere in the tree.
  file(WRITE "${tree}/mid/Mid.cpp" "#include \"Mid.h\"\n#include \"mid/Mid.h\"\n#include \"Generated.h\"\n")
  file(WRITE "${tree}/top/Top.cpp" "#include \"mid/Mid.h\"\n  #  include \"low/Base.h\"\n")
  # Tests, benchmarks and build folders are no floors.
  file(WRITE "${tree}/tests/low/BaseTest.cpp" "#include \"top/Top.cpp\"\n")
  file(WRITE "${tree}/build/gen/Out.cpp" "#include \"top/Top.cpp\"\n")
endfunction()

file(REMOVE_RECURSE "${WORK}")

write_tree("${WORK}/fine")
run_check("${WORK}/fine" FALSE "")

# A low file that includes a higher floor: named with its line.
write_tree("${WORK}/up")
file(WRITE "${WORK}/up/low/Bad.h" "#pragma once\n\n#include \"mid/Mid.h\"\n")
run_check("${WORK}/up" TRUE "low/Bad.h:3: #include \"mid/Mid.h\" reaches mid/")

# Lower, but not named on the floor's row.
write_tree("${WORK}/unnamed")
file(WRITE "${WORK}/unnamed/README.md"
     "## Floors\n\n| folder | holds | may include |\n| --- | --- | --- |\n"
     "| `low/` | the bottom | |\n| `mid/` | the middle | |\n| `top/` | the top | `low/`, `mid/` |\n")
run_check("${WORK}/unnamed" TRUE "mid/Mid.h:2")

# A row that names a folder above it.
write_tree("${WORK}/table")
file(WRITE "${WORK}/table/README.md"
     "## Floors\n\n| folder | holds | may include |\n| --- | --- | --- |\n"
     "| `low/` | the bottom | `top/` |\n| `mid/` | the middle | `low/` |\n| `top/` | the top | `low/`, `mid/` |\n")
run_check("${WORK}/table" TRUE "README.md:5")

# A folder of sources without a row, and a tree without a table.
write_tree("${WORK}/extra")
file(WRITE "${WORK}/extra/loose/Thing.cpp" "int thing;\n")
run_check("${WORK}/extra" TRUE "loose/: holds sources")
write_tree("${WORK}/none")
file(WRITE "${WORK}/none/README.md" "# Tree\n")
run_check("${WORK}/none" TRUE "no floors table")

file(REMOVE_RECURSE "${WORK}")
