# What the tests of the source checks share: a check run on one of the small trees a test writes, its result and
# what it said held against what the tree should give. The including script names its two kinds of tree for the
# messages: `failing_tree` (the check must refuse it) and `passing_tree` (the check must pass it).

# Runs the command the arguments after the first three give on `tree`: with `expect_failure` the check must refuse
# it, without it pass it; a non-empty `expected_text` must stand in what the check said.
function(expect_tree_check tree expect_failure expected_text)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expect_failure AND result EQUAL 0)
    message(FATAL_ERROR "the check passed ${failing_tree} (${tree}):\n${out}")
  endif()
  if(NOT expect_failure AND NOT result EQUAL 0)
    message(FATAL_ERROR "the check refused ${passing_tree} (${tree}):\n${out}")
  endif()
  if(expected_text)
    string(FIND "${out}" "${expected_text}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the check's message does not name \"${expected_text}\":\n${out}")
    endif()
  endif()
endfunction()
