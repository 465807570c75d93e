#!/usr/bin/env bash
# The manual page: it renders without a warning, names the program's version
# in its header (version_copies_test.sh checks the lines it quotes),
# documents every option that --help lists (in both spellings where it takes
# a value), has each form of --help's usage in its SYNOPSIS, and quotes the
# program's own remedy for a full environment as the program writes it.
# Usage: manual_test.sh MANUAL_PAGE PROGRAM
set -uo pipefail
manual=$1
program=$2
fixtures=$(dirname "$(realpath "$0")")/../fixtures
failures=0
fail() {
  echo "FAIL: $*"
  ((failures++))
}

rendered=''
if command -v groff > /dev/null; then
  warnings=$(groff -man -ww -z "$manual" 2>&1)
  [[ -z $warnings ]] || fail "groff warns:"$'\n'"$warnings"
  # As man shows it, wide enough that nothing of interest is broken up;
  # without overstrikes, and with plain hyphens.
  rendered=$(groff -man -Tutf8 -rLL=200n -P-cbou "$manual" 2> /dev/null | sed 's/\xe2\x80\x90/-/g')
  [[ -n $rendered ]] || fail "groff -Tutf8 renders nothing"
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

# An option that takes a value (--help shows one after it) is also given as
# --option=VALUE, and the manual page says so.
headers=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$manual" | sed -n '/^\.TP/{n;p}' |
  sed -e 's/\\f[BIPR]//g' -e 's/\\-/-/g')
while read -r option; do
  grep -qF -- "$option=" <<< "$headers" || fail "the manual page does not give $option=VALUE"
done < <(grep -E '^  --[a-z0-9-]+ [A-Z[]' <<< "$help" | sed -E 's/^  (--[a-z0-9-]+).*/\1/')

if [[ -n $rendered ]]; then
  # Each form of --help's usage in the SYNOPSIS: its words and bracketed
  # groups, in its order, on one of the SYNOPSIS lines.
  synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<< "$rendered" | tr -s ' ')
  usages=$(sed -n '1,/^[^ U]/p' <<< "$help" | sed '$d' | sed -E 's/^Usage: +//' |
    awk '/^ *vorlindex/ { if (u != "") print u; u = $0; next } { u = u " " $0 } END { print u }' |
    tr -s ' ' | sed 's/^ //')
  [[ -n $usages ]] || fail "no usage found in --help"
  while read -r usage; do
    items=()
    rest=$usage
    while [[ $rest =~ ^\ *(\[[^]]*\](\.\.\.)?|[^ ]+)(.*)$ ]]; do
      items+=("${BASH_REMATCH[1]}")
      rest=${BASH_REMATCH[3]}
    done
    found=0
    while read -r line; do
      ok=1
      for item in "${items[@]}"; do
        [[ $line == *"$item"* ]] || { ok=0; break; }
        line=${line#*"$item"}
      done
      ((ok)) && found=1
    done <<< "$synopsis"
    ((found)) || fail "the SYNOPSIS has no line for the usage '$usage':"$'\n'"$synopsis"
  done <<< "$usages"

  # The remedy for a full environment, as the program gives it.
  remedy=$("$program" --preview "$fixtures/big_environment.bat" |
    grep -o 'SHELL=[^ ]* [^ ]* /E:[0-9]* /P')
  [[ -n $remedy ]] || fail "the program gives no SHELL= remedy for big_environment.bat"
  grep -qF -- "$remedy" <<< "$rendered" || fail "the manual page does not show the remedy '$remedy'"
fi

((failures == 0)) && echo "manual page in step with --help ($(wc -w <<< "$listed") options)"
exit $((failures > 0))
