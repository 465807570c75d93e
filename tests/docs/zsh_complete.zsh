#!/usr/bin/env zsh
# Completes a command line as an interactive zsh does, with compinit and the
# completion functions of a directory, and prints each match as it would be
# inserted, one a line, sorted.
# Usage: zsh_complete.zsh FUNCTION_DIR LINE WORKING_DIR
#
# The zsh runs on a pseudo-terminal (zpty); compadd is wrapped to print the
# matches that the completion functions add, with their prefixes.
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1=''; fpath=($1 \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w z 'compadd () {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi
  typeset -a __hits __dscr __tmp
  builtin compadd -A __hits -D __dscr "$@"
  local ret=$?
  (( $#__hits )) || return $ret
  local -a ipre isuf pre suf; zparseopts -E -a tmp P:=pre S:=suf p:=ipre s:=isuf
  local h; for h in $__hits; do print -r -- "<M>$IPREFIX${ipre[2]}${pre[2]}$h${suf[2]}</M>"; done
  builtin compadd "$@"
}'
zpty -w z "zstyle ':completion:*' list-prompt ''; zstyle ':completion:*' menu no; bindkey '^I' complete-word; cd $3"
zpty -w z "print -r -- '<READY>'"
zpty -r z line '*<READY>*'
zpty -r z line '*<READY>*'
zpty -w -n z "$2"$'\t'
zpty -w z $'\C-u'"print -r -- '<DONE>'"
local out=''
while zpty -r z line; do
  out+=$line
  [[ $out == *'<DONE>'*'<DONE>'* || $out == *"<DONE>"$'\r'* ]] && break
done
print -r -- "$out" | grep -o '<M>[^<]*</M>' | sed 's/<M>\(.*\)<\/M>/\1/' | sort -u
zpty -d z
