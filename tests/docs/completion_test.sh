#!/usr/bin/env bash
# The bash completion of vorlindex, called as bash calls it: each command line
# is split into COMP_WORDS the way bash's COMP_WORDBREAKS split it.
# Usage: completion_test.sh COMPLETION_FILE PROGRAM
set -uo pipefail
completion=$(realpath "$1")
program=$(realpath "$2")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/work"
cd "$scratch/work" || exit 1
mkdir dos 'dos two' docs dos/sub
touch PRMPT.BAT 'a b.bat' dos/AUTOEXEC.BAT hdd.img 'hd b.VHD' hdd.txt
export HOME=$scratch/home
mkdir -p "$HOME/games"

# shellcheck source=/dev/null
source "$completion"

# The program on the PATH as the command line names it, with a history of
# two prompts (the time and the date) (each run in a directory of its own: no PRMPT.BAT replaced).
mkdir "$scratch/bin" "$scratch/run1" "$scratch/run2"
ln -s "$program" "$scratch/bin/vorlindex"
PATH=$scratch/bin:$PATH
for run in 1 2; do
  (cd "$scratch/run$run" && printf '%scQn' "$run" | vorlindex > /dev/null 2>&1) ||
    echo "FAIL: run $run for the history failed"
done

# Splits $1 as bash does for completion (blanks end a word unless escaped; an
# "=" is a word of its own) and completes its last word.
complete_line() {
  local line=$1 word='' c i escaped=0
  COMP_WORDS=()
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if ((escaped)); then
      word+=$c
      escaped=0
    elif [[ $c == \\ ]]; then
      word+=$c
      escaped=1
    elif [[ $c == ' ' ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word")
      word=''
    elif [[ $c == = ]]; then
      [[ -n $word ]] && COMP_WORDS+=("$word")
      COMP_WORDS+=("=")
      word=''
    else
      word+=$c
    fi
  done
  if [[ -n $word || $line == *' ' ]]; then COMP_WORDS+=("$word"); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _vorlindex vorlindex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
}

failures=0
# expect LINE REPLY...: the completion of LINE offers exactly these, in any order.
expect() {
  local line=$1
  shift
  complete_line "$line"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
  want=$(printf '%s\n' "$@" | sort)
  if [[ $got != "$want" ]]; then
    printf 'FAIL: %q\n  want: %s\n  got:  %s\n' "$line" "${want//$'\n'/ | }" "${got//$'\n'/ | }"
    ((failures++))
  fi
}

all_letters=()
for l in {A..Z}; do all_letters+=("$l="); done

# Every option that --help lists (its lines that begin with two blanks and a
# hyphen) is completed.
help=$("$program" --help) || {
  echo "FAIL: --help failed"
  exit 1
}
complete_line 'vorlindex -'
for option in $(grep -E '^  -' <<< "$help" | sed -E 's/^  ((-[^ ,]+(, )?)+).*/\1/' |
  tr ', ' '\n\n' | sed -n 's/^\(--*[a-z0-9-]*\).*/\1/p' | sort -u); do
  # (From a string: grep -q ends at its first match, and a writer still
  # writing into the pipe then fails the pipeline.)
  grep -qxF -- "$option" <<< "$(printf '%s\n' "${COMPREPLY[@]}")" || {
    echo "FAIL: --help lists $option, the completion does not offer it"
    ((failures++))
  }
done

# Options.
expect 'vorlindex --dr' --drive
expect 'vorlindex --ver' --version
expect 'vorlindex -' --drive --edit --quiet --backup --from --resume --preset --history --no-history \
  --preview --dos --no-config --dosbox --dosbox-flavour --dosbox-shell --autoexec --ascii --utf8 \
  --help -h --version --
expect 'vorlindex ' --drive --edit --quiet --backup --from --resume --preset --history --no-history \
  --preview --dos --no-config --dosbox --dosbox-flavour --dosbox-shell --autoexec --ascii --utf8 \
  --help -h --version --
expect 'vorlindex --res' --resume
expect 'vorlindex --no' --no-history --no-config
expect 'vorlindex --nothing'
# The glyph options exclude each other.
expect 'vorlindex --ascii --ut'
expect 'vorlindex --utf8 --drive C=dos --as'
# Nothing follows "--".
expect 'vorlindex -- '
expect 'vorlindex -- --dr'

# --drive X=DIR: a letter and "=", then directories and disk images only.
expect 'vorlindex --drive ' "${all_letters[@]}"
expect 'vorlindex --drive c' 'c='
expect 'vorlindex --drive 1'
expect 'vorlindex --drive C=' '=dos/' '=dos\ two/' '=docs/' '=hdd.img' '=hd\ b.VHD'
expect 'vorlindex --drive C=do' 'dos/' 'dos\ two/' 'docs/'
expect 'vorlindex --drive C=dos/' 'dos/sub/'
expect 'vorlindex --drive C=dos\ t' 'dos\ two/'
expect 'vorlindex --drive C=PRM'
expect 'vorlindex --drive C=hd' 'hdd.img' 'hd\ b.VHD'
expect 'vorlindex --drive=C=hd' 'hdd.img' 'hd\ b.VHD'
expect 'vorlindex --drive C=~/ga' '~/games/'
expect 'vorlindex --drive C=dos --quiet --drive D=doc' 'docs/'
expect 'vorlindex --drive 1=do'
# The same in one word.
expect 'vorlindex --drive=' "${all_letters[@]/#/=}"
expect 'vorlindex --drive=C=do' 'dos/' 'dos\ two/' 'docs/'
expect 'vorlindex --drive=C=~/ga' "${HOME// /\\ }/games/"

# --from and --preview: files.
expect 'vorlindex --from PR' PRMPT.BAT
expect 'vorlindex --from a\ ' 'a b.bat'
expect 'vorlindex --from dos/A' dos/AUTOEXEC.BAT
expect 'vorlindex --from=PR' PRMPT.BAT
expect 'vorlindex --preview PR' PRMPT.BAT
# --preview's file is optional: an option may follow it.
expect 'vorlindex --preview --q' --quiet
# The DOS targets after --dos, in both spellings.
# After --resume, the history's numbers (and options only once one is typed).
expect 'vorlindex --resume ' 1 2
expect 'vorlindex --resume 2' 2
expect 'vorlindex --resume=' =1 =2
expect 'vorlindex --resume --ed' --edit
expect 'vorlindex --dos ' 2 6 freedos dosbox-x dosbox
expect 'vorlindex --dos=' =2 =6 =freedos =dosbox-x =dosbox
expect 'vorlindex --dos d' dosbox-x dosbox
expect 'vorlindex --dos 6 --ed' --edit
# The presets after --preset, in both spellings.
expect 'vorlindex --preset ' path time two-line colour banner
expect 'vorlindex --preset=t' time two-line
expect 'vorlindex --preset t' time two-line
expect 'vorlindex --e' --edit
# The DOSBox options: a configuration file, the flavours.
expect 'vorlindex --dosbox PR' PRMPT.BAT
expect 'vorlindex --dosbox --q' --quiet
expect 'vorlindex --dosbox-flavour ' 0.74 staging x
expect 'vorlindex --dosbox-flavour=s' staging

# After each option, the options that the program takes with it, and none
# that it refuses (asked of the program itself).
# shellcheck source=refused_pairs.sh
source "$(dirname "$(realpath "$0")")/refused_pairs.sh"
offered_for() {
  complete_line "$1"
  printf '%s\n' "${COMPREPLY[@]}"
}
while read -r line; do
  [[ -n $line ]] || continue
  echo "$line"
  ((failures++))
done < <(exclusion_failures "$program" offered_for)

# Registered for the command.
if [[ $(complete -p vorlindex) != 'complete -F _vorlindex vorlindex' ]]; then
  echo "FAIL: not registered for vorlindex: $(complete -p vorlindex 2>&1)"
  ((failures++))
fi

((failures == 0)) && echo "all completions as expected"
exit $((failures > 0))
