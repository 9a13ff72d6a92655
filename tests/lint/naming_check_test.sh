#!/usr/bin/env bash
# naming_check_test.sh SOURCE_DIR
# clang-tidy with the repository's .clang-tidy on a small file of names: the kept routine and
# handler names pass the naming rule, and names shaped like them that are not kept are refused
# (an all-caps name is no exception by its shape alone).
set -uo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/names.cpp" <<'EOF'
namespace quotes {
int PADCODE(int code) { return code; }
int FITPOLY(int code) { return code; }
int LOADEVERYTHING(int code) { return code; }
int RANGEMAX(int code) { return code; }
int loadEverything(int code) { return code; }
}  // namespace quotes

class FrmMain {
 public:
  void TPATH();
  void Data();
  void DRAW_KXT1();
  void GPXX();
  void munTx_Click();
  void LST_GZ_Click();
  void PIC_KXT_MouseMove();
  void LOADEVERYTHING();
  void DRAW_ALL();
  void munNew_Click();
  void PIC_NEW_Click();
  void DATA();
  void loadEverything();
};
EOF

# The names refused, in the order of the file.
want="function LOADEVERYTHING
function RANGEMAX
method LOADEVERYTHING
method DRAW_ALL
method munNew_Click
method PIC_NEW_Click
method DATA"

out=$(cd "$work" && clang-tidy --quiet --config-file="$source_dir/.clang-tidy" \
  --checks='-*,readability-identifier-naming' names.cpp -- -std=c++20 2>&1)
got=$(sed -nE "s/.*(warning|error): invalid case style for (function|method) '([^']+)'.*/\2 \3/p" <<< "$out")
if [ "$got" != "$want" ]; then
  echo "naming_check_test: clang-tidy refused:" >&2
  echo "$got" >&2
  echo "expected:" >&2
  echo "$want" >&2
  echo "its output:" >&2
  echo "$out" >&2
  exit 1
fi
echo "naming_check_test: the kept names pass, the $(wc -l <<< "$want") others are refused"
