#!/usr/bin/env bash
# The zsh and fish completions of vorlindex, run by the shell itself: zsh
# interactively on a pseudo-terminal with compinit, fish through
# `complete -C`. Every option that --help lists is completed, and the values
# of --drive, --from and --preview as the bash completion completes them.
# Usage: shell_completion_test.sh zsh|fish COMPLETION_FILE PROGRAM
# Exits 77 (skipped) when the shell is not installed.
set -uo pipefail
shell=$1
completion=$(realpath "$2")
program=$(realpath "$3")
here=$(dirname "$(realpath "$0")")
if ! command -v "$shell" > /dev/null; then
  echo "$shell is not installed: its completion is not checked"
  exit 77
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work"
cd "$scratch/work" || exit 1
mkdir dos 'dos two' docs dos/sub
touch PRMPT.BAT 'a b.bat' dos/AUTOEXEC.BAT hdd.img hdd.txt

# The program on the PATH as the command line names it, with a history of
# two prompts (the time and the date; each run in a directory of its own:
# no PRMPT.BAT replaced) in a state directory of the test's own.
export XDG_STATE_HOME=$scratch/state
mkdir "$scratch/bin" "$scratch/run1" "$scratch/run2"
ln -s "$program" "$scratch/bin/vorlindex"
export PATH=$scratch/bin:$PATH
for run in 1 2; do
  (cd "$scratch/run$run" && printf '%scQn' "$run" | vorlindex > /dev/null 2>&1) ||
    echo "FAIL: run $run for the history failed"
done

# The matches for LINE, one a line, as the shell would insert them (fish:
# without their descriptions; zsh: with the shell's quoting).
matches() {
  case $shell in
    zsh) timeout 20 zsh -f "$here/zsh_complete.zsh" "$(dirname "$completion")" "$1" . ;;
    fish) timeout 20 fish --no-config -c "source '$completion'; complete -C '$1'" | cut -f1 | sort -u ;;
  esac
}

failures=0
# expect LINE MATCH...: the completion of LINE offers exactly these.
expect() {
  local line=$1
  shift
  local got want
  got=$(matches "$line")
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort -u)
  if [[ $got != "$want" ]]; then
    printf 'FAIL: %q\n  want: %s\n  got:  %s\n' "$line" "${want//$'\n'/ | }" "${got//$'\n'/ | }"
    ((failures++))
  fi
}
# offers LINE MATCH...: these are among the matches.
offers() {
  local line=$1 m got
  shift
  got=$(matches "$line")
  for m in "$@"; do
    grep -qxF -- "$m" <<< "$got" || {
      printf 'FAIL: %q does not offer %s; got: %s\n' "$line" "$m" "${got//$'\n'/ | }"
      ((failures++))
    }
  done
}

# Every option of --help: its lines that begin with two blanks and a hyphen.
help=$("$program" --help) || {
  echo "FAIL: --help failed"
  exit 1
}
listed=$(grep -E '^  -' <<< "$help" | sed -E 's/^  ((-[^ ,]+(, )?)+).*/\1/' |
  tr ', ' '\n\n' | sed -n 's/^\(--*[a-z0-9-]*\).*/\1/p' | grep -vx -- '--' | sort -u)
[[ -n $listed ]] || {
  echo "FAIL: no options found in --help"
  exit 1
}
# shellcheck disable=SC2086
offers 'vorlindex -' $listed

letters=()
for l in {A..Z}; do letters+=("$l="); done
expect 'vorlindex --dr' --drive
expect 'vorlindex --drive ' "${letters[@]}"
expect 'vorlindex --drive c' 'c='
expect 'vorlindex --drive 1'
expect 'vorlindex --drive=' "${letters[@]/#/--drive=}"
expect 'vorlindex --from PR' PRMPT.BAT
expect 'vorlindex --from=PR' --from=PRMPT.BAT
expect 'vorlindex --preview PR' PRMPT.BAT
expect 'vorlindex --preview --q' --quiet
# After --resume, the history's numbers.
expect 'vorlindex --resume ' 1 2
expect 'vorlindex --resume=' --resume=1 --resume=2
# The glyph options exclude each other.
expect 'vorlindex --ascii --ut'
# After each option, the options that the program takes with it, and none
# that it refuses (asked of the program itself).
# shellcheck source=refused_pairs.sh
source "$here/refused_pairs.sh"
while read -r line; do
  [[ -n $line ]] || continue
  echo "$line"
  ((failures++))
done < <(exclusion_failures "$program" matches)
case $shell in
  zsh)
    expect 'vorlindex --drive C=do' 'C=docs' 'C=dos' 'C=dos\ two'
    expect 'vorlindex --drive=C=do' '--drive=C=docs' '--drive=C=dos' '--drive=C=dos\ two'
    expect 'vorlindex --drive C=PRM'
    expect 'vorlindex --drive C=hd' 'C=hdd.img'
    ;;
  fish)
    expect 'vorlindex --drive C=do' 'C=docs/' 'C=dos/' 'C=dos two/'
    expect 'vorlindex --drive=C=do' '--drive=C=docs/' '--drive=C=dos/' '--drive=C=dos two/'
    expect 'vorlindex --drive C=PRM'
    expect 'vorlindex --drive C=hd' 'C=hdd.img'
    expect 'vorlindex -- --dr'
    ;;
esac

((failures == 0)) && echo "the $shell completion completes as expected"
exit $((failures > 0))
