#!/usr/bin/env bash
# completion_test.sh SOURCE_DIR
# Loads the bash completions of data/completion/ as bash-completion would, then asks each for
# the words of a table of command lines (the word being completed last) and compares them.
set -uo pipefail

source_dir=$1
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "completion_test: $framework missing (package bash-completion)" >&2; exit 1; }
# shellcheck disable=SC1090
source "$framework"
for program in quorvel quorvel-export quorvel-server; do
  # shellcheck disable=SC1090
  source "$source_dir/data/completion/$program"
  complete -p "$program" > /dev/null || { echo "completion_test: no completion for $program" >&2; exit 1; }
done

files=$(mktemp -d)
trap 'rm -rf "$files"' EXIT
mkdir "$files/quotes"
touch "$files/600000.txt" "$files/SH600036.TXT" "$files/notes.pdf"
cd "$files" || exit 1

failures=0
# expect "COMMAND LINE" "EXPECTED WORDS": the line is split as bash splits it (COMP_WORDBREAKS).
expect() {
  local line=$1 want=$2 got
  COMP_LINE=$line
  COMP_POINT=${#line}
  # Split as readline does: words at blanks, and "=" a word of its own.
  read -r -a COMP_WORDS <<<"${line//=/ = }"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$want" ]; then
    echo "completion_test: '$line' gave '$got', expected '$want'" >&2
    failures=$((failures + 1))
  fi
}

expect "quorvel --" "--help --scan-window --version"
expect "quorvel " "600000.txt SH600036.TXT quotes"
expect "quorvel-export --kn " "144 233 377 610 89 987"
expect "quorvel-export --kn 9" "987"
expect "quorvel-export --kn=2" "233"
expect "quorvel-export --table " "dispersion series window"
expect "quorvel-export --draw v" "volume"
expect "quorvel-export --period " "15 30 60 month week"
expect "quorvel-export --period=m" "month"
expect "quorvel-export --pe" "--period"
expect "quorvel-export --ta" "--table"
expect "quorvel-export --scan " "quotes"
expect "quorvel-export --wa" "--watchlist"
expect "quorvel-export --scan quotes --watchlist 6" "600000.txt"
expect "quorvel-export --kn 233 6" "600000.txt"
expect "quorvel-export --shift " ""
expect "quorvel-server --ro" "--root"
expect "quorvel-server --quotes " "quotes"
expect "quorvel-server --port " ""

[ "$failures" -eq 0 ] || exit 1
echo "completion_test: ok"
