#!/usr/bin/env bash
# Every parameterised test case is named and described readably: no case
# named by its number alone ("Items/LastColourTest.LabelsAndPrmptBat/0") and
# no parameter printed as a byte dump ("168-byte object <C0-2C ...>") in the
# test list that ctest shows.
# Usage: test_names_test.sh TEST_PROGRAM...
set -uo pipefail
failures=0
for program in "$@"; do
  list=$("$program" --gtest_list_tests) || {
    echo "FAIL: $program --gtest_list_tests failed"
    ((failures++))
    continue
  }
  numbered=$(grep -E '^  [0-9]+( |$)' <<< "$list")
  if [[ -n $numbered ]]; then
    echo "FAIL: $(basename "$program") names cases by number:"
    echo "$numbered"
    ((failures++))
  fi
  dumps=$(grep -E -- '-byte object <' <<< "$list")
  if [[ -n $dumps ]]; then
    echo "FAIL: $(basename "$program") prints parameters as bytes:"
    echo "$dumps"
    ((failures++))
  fi
done
((failures == 0)) && echo "every test case named readably in $# programs"
exit $((failures > 0))
