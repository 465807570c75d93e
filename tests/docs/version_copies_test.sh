#!/usr/bin/env bash
# The texts that quote the program's version by hand: every "ver. N" they
# show (a banner line, the new-file line) and every package name
# "vorlindex_N_" names the version the program itself reports.
# Usage: version_copies_test.sh PROGRAM FILE...
set -uo pipefail
program=$1
shift
version=$("$program" --version) || { echo "FAIL: --version failed"; exit 1; }
version=${version#vorlindex }
failures=0
quotes=0
for file in "$@"; do
  while IFS=: read -r line shown; do
    ((quotes++))
    case $shown in
      "ver. $version" | "vorlindex_${version}_") ;;
      *)
        echo "FAIL: $file:$line quotes '$shown', not version $version"
        ((failures++))
        ;;
    esac
  done < <(grep -noE 'ver\. [0-9][0-9.]*[0-9]|vorlindex_[0-9][0-9.]*[0-9]_' "$file")
done
((quotes > 0)) || { echo "FAIL: no version quoted in $*"; exit 1; }
((failures == 0)) && echo "$quotes quotes of version $version in step"
exit $((failures > 0))
