# bash completion for vorlindex(1)                        -*- shell-script -*-
#
# Installed as share/bash-completion/completions/vorlindex, where
# bash-completion loads it on demand; it needs nothing of bash-completion
# itself and can also be sourced on its own.

# REPLY := $1 with the shell's quoting taken away: a leading quote (and its
# closing one, if typed) or backslashes.
_vorlindex_unquote() {
  local in=$1 out='' i c
  case $in in
    \'*)
      in=${in#\'}
      REPLY=${in%\'}
      return
      ;;
    \"*)
      in=${in#\"}
      in=${in%\"}
      ;;
  esac
  for ((i = 0; i < ${#in}; i++)); do
    c=${in:i:1}
    if [[ $c == \\ ]] && ((i + 1 < ${#in})); then
      ((i++))
      c=${in:i:1}
    fi
    out+=$c
  done
  REPLY=$out
}

# REPLY := the path $1 quoted for the command line; a leading ~ or ~user stays
# as it is, so that the shell still expands it.
_vorlindex_quote() {
  local path=$1 head=''
  if [[ $path == \~* ]]; then
    head=${path%%/*}
    path=${path#"$head"}
  fi
  if [[ -n $path ]]; then
    printf -v REPLY '%s%q' "$head" "$path"
  else
    REPLY=$head
  fi
}

# Appends to the array `candidates` the values of --drive that complete $2,
# each with the prefix $1: a drive letter and "=", then a directory or a
# disk image file.
_vorlindex_drive_values() {
  local prefix=$1 value=$2 letter dir d
  if [[ $value != *=* ]]; then
    if [[ -z $value ]]; then
      for letter in {A..Z}; do candidates+=("$prefix$letter="); done
    elif [[ $value == [A-Za-z] ]]; then
      candidates+=("$prefix$value=")
    fi
    return
  fi
  letter=${value%%=*}
  [[ $letter == [A-Za-z] ]] || return
  _vorlindex_unquote "${value#*=}"
  dir=$REPLY
  # In --drive=X=~/DIR the shell expands no ~, so the completion does.
  if [[ -n $prefix && ($dir == \~ || $dir == \~/*) ]]; then
    dir=$HOME${dir#\~}
  fi
  while IFS= read -r d; do
    _vorlindex_quote "$d"
    candidates+=("$prefix$letter=$REPLY/")
  done < <(compgen -d -- "$dir")
  # And disk image files, whose FAT file system is then the drive.
  while IFS= read -r d; do
    [[ -d $d ]] && continue
    case ${d,,} in
      *.img | *.ima | *.vhd | *.dsk | *.raw) ;;
      *) continue ;;
    esac
    _vorlindex_quote "$d"
    candidates+=("$prefix$letter=$REPLY")
  done < <(compgen -f -- "$dir")
}

# The names that --preset takes.
_vorlindex_presets='path time two-line colour banner'
# Appends to the array `candidates` the numbers of the history's entries
# (as `vorlindex --history` lists them, the program being $1) that complete
# $3, each with the prefix $2.
_vorlindex_history_numbers() {
  local program=$1 prefix=$2 value=$3 n rest
  [[ $program == \~/* ]] && program=$HOME/${program#\~/}
  while read -r n rest; do
    [[ $n =~ ^[0-9]+$ && $n == "$value"* ]] && candidates+=("$prefix$n")
  done < <("$program" --history 2> /dev/null)
}

# The options that the program refuses beside option $1.
_vorlindex_excluded() {
  case $1 in
    --ascii) echo --utf8 ;;
    --utf8) echo --ascii ;;
    --from) echo --resume --preset --preview --history ;;
    --resume) echo --from --preset --preview --history ;;
    --preset) echo --from --resume --preview --history ;;
    --edit | --backup) echo --preview --history ;;
    --preview) echo --from --resume --preset --edit --backup --history --dosbox-shell --autoexec ;;
    --history) echo --preview --from --resume --preset --edit --backup --dosbox --dosbox-flavour --dosbox-shell --autoexec ;;
    --autoexec) echo --history --preview ;;
    --dosbox | --dosbox-flavour) echo --history ;;
    --dosbox-shell) echo --history --preview ;;
  esac
}

_vorlindex() {
  local options='--drive --edit --quiet --backup --from --resume --preset --history --no-history
    --preview --dos --no-config --dosbox --dosbox-flavour --dosbox-shell --autoexec --ascii --utf8
    --help -h --version --'
  local line=${COMP_LINE:0:COMP_POINT}
  local i=$COMP_CWORD
  local bash_word=${COMP_WORDS[COMP_CWORD]}
  local word=$bash_word before j

  # COMP_WORDBREAKS splits "--drive=C=/dir" and "C=/dir" at each "=": join
  # the pieces again where nothing stood between them on the line.
  while ((i > 1)); do
    before=${COMP_WORDS[i - 1]}
    [[ $before == "=" || ${COMP_WORDS[i]} == "=" ]] || break
    [[ $line == *"$before$word" ]] || break
    word=$before$word
    ((i--))
  done
  local prev=${COMP_WORDS[i - 1]}

  # No operands: nothing follows "--".
  for ((j = 1; j < i; j++)); do
    [[ ${COMP_WORDS[j]} == -- ]] && { COMPREPLY=(); return; }
  done

  local -a candidates=()
  case $prev in
    --drive)
      _vorlindex_drive_values '' "$word"
      ;;
    --from)
      _vorlindex_files "$word"
      return
      ;;
    --dos)
      for j in 2 6 freedos dosbox-x dosbox; do [[ $j == "$word"* ]] && candidates+=("$j"); done
      COMPREPLY=("${candidates[@]}")
      return
      ;;
    --preset)
      for j in $_vorlindex_presets; do [[ $j == "$word"* ]] && candidates+=("$j"); done
      COMPREPLY=("${candidates[@]}")
      return
      ;;
    --dosbox-flavour)
      for j in 0.74 staging x; do [[ $j == "$word"* ]] && candidates+=("$j"); done
      COMPREPLY=("${candidates[@]}")
      return
      ;;
    --dosbox-shell | --autoexec)
      COMPREPLY=()
      return
      ;;
    --resume)
      # Its number is optional: an option may follow instead.
      if [[ $word != -* ]]; then
        _vorlindex_history_numbers "${COMP_WORDS[0]}" '' "$word"
        if ((${#candidates[@]})); then
          COMPREPLY=("${candidates[@]}")
          return
        fi
      fi
      ;;
    --preview | --dosbox)
      if [[ $word != -* ]]; then
        _vorlindex_files "$word"
        return
      fi
      ;;
  esac
  if [[ $prev != --drive ]]; then
    case $word in
      --drive=*)
        _vorlindex_drive_values --drive= "${word#--drive=}"
        ;;
      --dos=*)
        for j in 2 6 freedos dosbox-x dosbox; do
          [[ $j == "${word#--dos=}"* ]] && candidates+=("--dos=$j")
        done
        ;;
      --preset=*)
        for j in $_vorlindex_presets; do
          [[ $j == "${word#--preset=}"* ]] && candidates+=("--preset=$j")
        done
        ;;
      --dosbox-flavour=*)
        for j in 0.74 staging x; do
          [[ $j == "${word#--dosbox-flavour=}"* ]] && candidates+=("--dosbox-flavour=$j")
        done
        ;;
      --dosbox-shell=* | --autoexec=*)
        ;;
      --resume=*)
        _vorlindex_history_numbers "${COMP_WORDS[0]}" --resume= "${word#--resume=}"
        ;;
      --from=* | --preview=* | --dosbox=*)
        _vorlindex_files "${word#*=}"
        return
        ;;
      -* | '')
        # An option that the program refuses beside one already given is
        # left out.
        local o x given=" ${COMP_WORDS[*]:1:i-1} "
        for o in $options; do
          for x in $(_vorlindex_excluded "$o"); do
            [[ $given == *" $x "* ]] && continue 2
          done
          [[ $o == "$word"* ]] && candidates+=("$o")
        done
        ;;
    esac
  fi

  # Bash replaces only its own last piece of the word: drop what comes
  # before it.
  local keep=${word%"$bash_word"}
  COMPREPLY=("${candidates[@]#"$keep"}")
  if [[ ${#COMPREPLY[@]} -gt 0 && ${COMPREPLY[0]} == *[=/] ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}

# COMPREPLY := the files and directories that complete $1.
_vorlindex_files() {
  _vorlindex_unquote "$1"
  compopt -o filenames 2>/dev/null
  local f
  COMPREPLY=()
  while IFS= read -r f; do COMPREPLY+=("$f"); done < <(compgen -f -- "$REPLY")
}

complete -F _vorlindex vorlindex
