#!/usr/bin/env bash
# The manual page: it renders without a warning, names the program's version
# in its header (version_copies_test.sh checks the lines it quotes), and
# documents every option that --help lists.
# Usage: manual_test.sh MANUAL_PAGE PROGRAM
set -uo pipefail
manual=$1
program=$2
failures=0
fail() {
  echo "FAIL: $*"
  ((failures++))
}

if command -v groff > /dev/null; then
  warnings=$(groff -man -ww -z "$manual" 2>&1)
  [[ -z $warnings ]] || fail "groff warns:"$'\n'"$warnings"
else
  echo "groff is not installed: rendering not checked"
fi

version=$("$program" --version) || fail "--version failed"
version=${version#vorlindex }
th=$(grep -m1 '^\.TH ' "$manual")
[[ $th == *"\"vorlindex $version\""* ]] || fail "the .TH line names no version $version: $th"

# The options the manual page describes: the header lines (after .TP) of its
# OPTIONS section, without font changes and hyphen escapes.
documented=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manual" |
  sed -n '/^\.TP/{n;p}' |
  sed -e 's/\\f[BIPR]//g' -e 's/\\-/-/g' -e 's/^\.[A-Z]* //' -e 's/[",\[]/ /g' |
  tr ' ' '\n' | sed -n 's/^\(--*[a-z0-9-]*\).*/\1/p' | sort -u)
[[ -n $documented ]] || fail "no options found in the OPTIONS section"

# The options --help lists: its lines that begin with two blanks and a hyphen.
help=$("$program" --help) || fail "--help failed"
listed=$(grep -E '^  -' <<< "$help" | sed -E 's/^  ((-[^ ,]+(, )?)+).*/\1/' |
  tr ', ' '\n\n' | sed -n 's/^\(--*[a-z0-9-]*\).*/\1/p' | sort -u)
[[ -n $listed ]] || fail "no options found in --help"

for option in $listed; do
  grep -qxF -- "$option" <<< "$documented" || fail "--help lists $option, the manual page does not"
done

((failures == 0)) && echo "manual page in step with --help ($(wc -w <<< "$listed") options)"
exit $((failures > 0))
