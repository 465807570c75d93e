#!/usr/bin/env bash
# Which two options the program refuses together, asked of the program
# itself: every option that --help lists (but --help, -h, --version and --,
# which end the options or the run) is run once beside every other, and a
# pair that ends with status 2 is printed as "A B", one a line. The first
# line holds the options tried, separated by blanks.
# Sourced by the completion tests, which check that a completion offers
# after A exactly the options B that the program takes after it.
# Usage: source refused_pairs.sh; refused_pairs PROGRAM

# The argument that gives option $1 with a value where it takes one.
_refused_pairs_arg() {
  case $1 in
    --drive) printf '%s' '--drive=C=.' ;;
    --from) printf '%s' '--from=NONE.BAT' ;;
    --dos) printf '%s' '--dos=6' ;;
    --preset) printf '%s' '--preset=path' ;;
    --preview) printf '%s' '--preview=NONE.BAT' ;;
    --dosbox) printf '%s' '--dosbox=NONE.CONF' ;;
    --dosbox-flavour) printf '%s' '--dosbox-flavour=x' ;;
    --dosbox-shell) printf '%s' '--dosbox-shell=C:\COMMAND.COM' ;;
    --autoexec) printf '%s' '--autoexec=FDAUTO.BAT' ;;
    *) printf '%s' "$1" ;;
  esac
}

refused_pairs() (
  local program=$1 help options a b status scratch
  help=$("$program" --help) || return 1
  options=$(grep -E '^  -' <<< "$help" | sed -E 's/^  ((-[^ ,]+(, )?)+).*/\1/' |
    tr ', ' '\n\n' | sed -n 's/^\(--*[a-z0-9-]*\).*/\1/p' |
    grep -vxE -- '--|-h|--help|--version' | sort -u)
  [[ -n $options ]] || return 1
  echo "${options//$'\n'/ }"
  scratch=$(mktemp -d) || return 1
  trap 'rm -rf "$scratch"' EXIT
  cd "$scratch" || return 1
  for a in $options; do
    for b in $options; do
      [[ $a == "$b" ]] && continue
      # No key comes (the end of input is a break), the history goes to the
      # scratch directory, and no configuration file of the machine's adds
      # options.
      XDG_STATE_HOME=$scratch/state XDG_CONFIG_HOME=$scratch/config VORLINDEX_OPTIONS= \
        timeout 10 "$program" \
        "$(_refused_pairs_arg "$a")" "$(_refused_pairs_arg "$b")" < /dev/null > /dev/null 2>&1
      status=$?
      ((status == 2)) && echo "$a $b"
    done
  done
  return 0
)

# The words that give option $1 before the word completed, with a value
# where it takes one (as the completion tests' directory holds it).
given_option() {
  case $1 in
    --drive) printf '%s' '--drive C=dos' ;;
    --from) printf '%s' '--from PRMPT.BAT' ;;
    --dos) printf '%s' '--dos 6' ;;
    --preset) printf '%s' '--preset path' ;;
    --preview) printf '%s' '--preview PRMPT.BAT' ;;
    --dosbox) printf '%s' '--dosbox PRMPT.BAT' ;;
    --dosbox-flavour) printf '%s' '--dosbox-flavour x' ;;
    --dosbox-shell) printf '%s' '--dosbox-shell D:' ;;
    --autoexec) printf '%s' '--autoexec FDAUTO.BAT' ;;
    *) printf '%s' "$1" ;;
  esac
}

# Prints a FAIL line for every option that the completion offers after
# another although the program refuses the two together, and for every one
# it leaves out although the program takes it. $2 is the command that prints
# what the completion offers for the line it is given, one a line.
exclusion_failures() {
  local program=$1 offered_for=$2 pairs a b offered
  local -a tried
  pairs=$(refused_pairs "$program") || {
    echo "FAIL: the program's options could not be tried in pairs"
    return
  }
  read -r -a tried <<< "$(head -1 <<< "$pairs")"
  for a in "${tried[@]}"; do
    offered=$("$offered_for" "vorlindex $(given_option "$a") -")
    for b in "${tried[@]}"; do
      [[ $a == "$b" ]] && continue
      if grep -qxF -- "$a $b" <<< "$pairs"; then
        grep -qxF -- "$b" <<< "$offered" &&
          echo "FAIL: offers $b after $a, which the program refuses with it"
      else
        grep -qxF -- "$b" <<< "$offered" ||
          echo "FAIL: does not offer $b after $a, which the program takes with it"
      fi
    done
  done
}
