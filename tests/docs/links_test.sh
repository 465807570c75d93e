#!/usr/bin/env bash
# The README and the pages of docs/: every link that leads into the source
# tree names a file that is there (and, after a #, a heading of that page),
# and the README links to every page of docs/.
# Usage: links_test.sh SOURCE_DIR
set -uo pipefail
cd "$1" || exit 1
failures=0
fail() {
  echo "FAIL: $*"
  ((failures++))
}
# The anchor GitHub makes of a heading: lower case, blanks as "-", other
# punctuation dropped.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}
pages=(README.md docs/*.md)
links=0
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  while IFS= read -r target; do
    ((links++))
    case $target in
      http://* | https://* | mailto:*) continue ;;
    esac
    file=${target%%#*}
    anchor=
    [[ $target == *#* ]] && anchor=${target#*#}
    [[ -n $file ]] && path="$dir/$file" || path=$page
    if [[ ! -e $path ]]; then
      fail "$page links to $target: no such file"
    elif [[ -n $anchor ]] && ! grep -qxF -- "$anchor" <<< "$(anchors "$path")"; then
      fail "$page links to $target: no such heading in $path"
    fi
  done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//')
done
for page in docs/*.md; do
  grep -qF "](${page})" README.md || grep -qF "](${page}#" README.md ||
    fail "README.md does not link to $page"
done
((links > 0)) || fail "no links found in ${pages[*]}"
((failures == 0)) && echo "$links links of ${#pages[@]} pages lead where they say"
exit $((failures > 0))
