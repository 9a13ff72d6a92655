#!/usr/bin/env bash
# include_check_test.sh SOURCE_DIR
# scripts/check-includes on copies of the tree's C++ files: the copy as it is passes, and each
# include injected against the layers fails the check with the file, the line and the rule.
set -uo pipefail

source_dir=$1
check=$source_dir/scripts/check-includes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "include_check_test: $*" >&2
  failures=$((failures + 1))
}

# A fresh copy of src/ and tests/ (their C++ files) in $work/tree.
fresh_copy() {
  rm -rf "$work/tree"
  mkdir "$work/tree"
  (cd "$source_dir" && find src tests -type f \( -name '*.cpp' -o -name '*.h' \) -print0 |
    xargs -0 cp --parents -t "$work/tree")
}

# The first file of FOLDER (in the copy) that matches PATTERN.
first_file() {
  (cd "$work/tree" && find "$1" -maxdepth 1 -type f -name "$2" | sort | head -n 1)
}

# inject FILE TEXT: TEXT appended to FILE of the copy; prints the line it stands on.
inject() {
  printf '%s\n' "$2" >> "$work/tree/$1"
  wc -l < "$work/tree/$1"
}

# expect_refused STATUS MESSAGE: the check on the copy exits with STATUS and prints MESSAGE as
# one of its lines.
expect_refused() {
  local want_status=$1 message=$2 out status
  out=$("$check" "$work/tree")
  status=$?
  [ "$status" -eq "$want_status" ] || fail "exit code $status, expected $want_status, for: $message"
  grep -qxF -- "$message" <<< "$out" || fail "no line '$message' in: $out"
}

fresh_copy
out=$("$check" "$work/tree") || fail "the tree as it is fails: $out"

# A header of the core including a std-only header of the window's shell: builds today, and is
# refused.
fresh_copy
file=$(first_file src/quotes '*.h')
line=$(inject "$file" '#include "app/housekeeping.h"')
expect_refused 1 "$file:$line: #include \"app/housekeeping.h\": quotes includes only quotes, base (HACKING.md, Layers)"

# The server links quotes and base, not the analysis.
fresh_copy
file=$(first_file src/server '*.cpp')
line=$(inject "$file" '#include "analysis/trend_signal.h"')
expect_refused 1 "$file:$line: #include \"analysis/trend_signal.h\": server includes only server, quotes, base (HACKING.md, Layers)"

# The info card does not draw charts.
fresh_copy
file=$(first_file src/info '*.cpp')
line=$(inject "$file" '#include <charts/canvas.h>')
expect_refused 1 "$file:$line: #include <charts/canvas.h>: info includes only info, quotes, base (HACKING.md, Layers)"

# A way round the rule through "..".
fresh_copy
file=$(first_file src/charts '*.cpp')
line=$(inject "$file" '#include "../app/frm_main.h"')
expect_refused 1 "$file:$line: #include \"../app/frm_main.h\": an include names its folder, never climbs with .."

# base_tests links base only.
fresh_copy
file=$(first_file tests/base '*_test.cpp')
line=$(inject "$file" '#include "charts/recording_canvas.h"')
expect_refused 1 "$file:$line: #include \"charts/recording_canvas.h\": tests/base includes only base, support (the layers its program links)"

# A shared test header counts as part of each file that includes it: with the window in it,
# the window tests still pass and the base tests that include it do not.
fresh_copy
support=tests/support/temp_dir.h
includer=$(cd "$work/tree" && grep -lF '#include "support/temp_dir.h"' tests/base/*.cpp | head -n 1)
if [ -z "$includer" ]; then
  fail "no file of tests/base includes $support"
else
  line=$(inject "$support" '#include "app/frm_main.h"')
  expect_refused 1 "$support:$line: #include \"app/frm_main.h\" (through $includer): tests/base includes only base, support (the layers its program links)"
  out=$("$check" "$work/tree")
  ! grep -q "(through tests/app/" <<< "$out" || fail "the window tests refused: $out"
fi

# A new folder of src/ needs its line in the table.
fresh_copy
mkdir "$work/tree/src/widgets"
echo '#include "base/date.h"' > "$work/tree/src/widgets/gauge.cpp"
expect_refused 2 "src/widgets: a folder that is no layer of scripts/check-includes (add it with the layers it may include)"

[ "$failures" -eq 0 ] || exit 1
echo "include_check_test: all cases passed"
