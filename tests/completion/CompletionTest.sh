#!/usr/bin/env bash
# The bash completion of skewpave-cli, sourced into a plain bash as the
# shell would load it: commands, each command's options (every long
# option the command's --help names), --format's, --units' and
# --gap-colour's values, and files.
#
# Usage: CompletionTest.sh COMPLETION SKEWPAVE_CLI
set -uo pipefail
Completion=$1
Cli=$2
Failures=0

# shellcheck source=/dev/null
source "$Completion" || { echo "sourcing $Completion failed"; exit 1; }
[[ $(complete -p skewpave-cli) == *"-F _skewpave_cli"* ]] || { echo "no completion registered for skewpave-cli"; exit 1; }

# Completes the words given, the last being the one under the cursor;
# prints the candidates sorted, one a line.
Complete() {
  COMP_WORDS=(skewpave-cli "$@")
  COMP_CWORD=$#
  COMP_LINE="skewpave-cli $*"
  COMP_POINT=${#COMP_LINE}
  _skewpave_cli skewpave-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

Expect() {
  local What=$1 Wanted=$2 Got=$3
  if [[ $Got != "$Wanted" ]]; then
    echo "FAIL: $What"
    echo "  wanted: $(echo "$Wanted" | tr '\n' ' ')"
    echo "  got:    $(echo "$Got" | tr '\n' ' ')"
    Failures=$((Failures + 1))
  fi
}

Contains() {
  local What=$1 Wanted=$2 Got=$3
  if ! grep -qxF -- "$Wanted" <<<"$Got"; then
    echo "FAIL: $What: '$Wanted' not among: $(echo "$Got" | tr '\n' ' ')"
    Failures=$((Failures + 1))
  fi
}

Work=$(mktemp -d "${TMPDIR:-/tmp}/skewpave-completion-XXXXXX")
trap 'rm -rf "$Work"' EXIT
cd "$Work" || exit 1
mkdir photos
touch photos/a.png photos/b.JPG photos/notes.txt 'photos/with space.bmp' photos/c.webp

Expect "commands" $'find\nlist\nrender' "$(Complete '')"
Expect "commands after -q" $'find\nlist\nrender' "$(Complete -q '')"
Expect "a command's prefix" "render" "$(Complete re)"
Expect "options before the command" $'--help\n--quiet\n--version' "$(Complete --)"
Expect "--format's values" $'bmp\njpeg\npng\ntiff\nwebp' "$(Complete render p.png --format '')"
Expect "find's --format values" $'bmp\njpeg\npng\ntiff\nwebp' "$(Complete find p.png --format '')"
Expect "nothing offered for a quality" "" "$(Complete render p.png --quality '')"
Expect "--format's values by prefix" "png" "$(Complete render p.png --format p)"
Expect "nothing offered for a number" "" "$(Complete render p.png --id '')"
Expect "--units' values" $'cm\nin' "$(Complete find p.png --units '')"
Expect "--units' values by prefix" "cm" "$(Complete list p.png --units c)"
Expect "nothing offered for a length" "" "$(Complete find p.png --repeat '')"
Expect "--gap-colour's names" $'black\ntransparent\nwhite' "$(Complete render p.png --gap-colour '')"
Expect "--gap-colour's names by prefix" "transparent" "$(Complete render p.png --gap-colour t)"
Expect "nothing offered for a gap" "" "$(Complete list p.png --gap '')"
Expect "pictures, not other files" $'photos/a.png\nphotos/b.JPG\nphotos/c.webp\nphotos/with space.bmp' \
  "$(Complete list photos/)"
Expect "folders to walk into" "photos" "$(Complete render ph)"
Contains "any file for -o" "photos/notes.txt" "$(Complete render photos/a.png -o photos/)"
Expect "an unknown command gets nothing" "" "$(Complete frobnicate '')"

# Every long option a command's --help names is offered for it.
for Command in list render find; do
  Offered=$(Complete "$Command" --)
  # The options the help's table lists: its lines that start with one.
  Named=$("$Cli" "$Command" --help | grep -E '^ +-' | grep -o -- '--[a-z][a-z-]*' | sort -u)
  [[ -n $Named ]] || { echo "FAIL: $Command --help names no options"; Failures=$((Failures + 1)); }
  for Option in $Named; do Contains "$Command's options" "$Option" "$Offered"; done
done

if ((Failures > 0)); then
  echo "$Failures failed"
  exit 1
fi
echo "completion: all passed"
