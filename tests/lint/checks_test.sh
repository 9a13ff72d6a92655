#!/usr/bin/env bash
# checks_test.sh SOURCE_DIR
# clang-tidy with the repository's .clang-tidy on a small file: a fault of each family of checks
# is found, each by its own check, and the forms the codebase keeps (constant limits such as
# 64 * 1024, a pointer tested as a condition, pixel numbers, an unnamed unused parameter, an
# if without braces, short names of coordinates) pass.
set -uo pipefail

source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/faults.cpp" <<'EOF'
#include <cstddef>
#include <string>
#include <vector>

namespace quotes {

struct Shape {
  virtual ~Shape() = default;
  virtual int area() const { return 0; }
};

struct Square : Shape {
  virtual int area() const { return 4; }
};

int pick(bool wide, int a) {
  int result = 0;
  if (wide) {
    result = a;
  } else {
    result = a;
  }
  return result;
}

std::size_t totalLength(const std::vector<std::string>& names) {
  std::size_t total = 0;
  for (const std::string name : names) total += name.size();
  return total;
}

std::size_t lengthOf(std::string text) { return text.size(); }

bool isEmpty(const std::vector<int>& values) { return values.size() == 0; }

int* nothing() { return 0; }

std::string named(const std::string& code) {
  const std::string name = code + ".txt";
  return name;
}

// The kept forms: none of these is a finding.
constexpr std::size_t kLimit = 64 * 1024;

int scaled(int x, int y) { return x * 15 + y; }

int firstOr0(const int* p, int) {
  if (p) return *p;
  return 0;
}

}  // namespace quotes
EOF

# The checks that find the faults above, one each, sorted.
want="bugprone-branch-clone
modernize-use-nullptr
modernize-use-override
performance-for-range-copy
performance-no-automatic-move
performance-unnecessary-value-param
readability-container-size-empty"

out=$(cd "$work" && clang-tidy --quiet --config-file="$source_dir/.clang-tidy" faults.cpp \
  -- -std=c++20 2>&1)
got=$(sed -nE 's/^[^ ]*faults\.cpp:[0-9]+:[0-9]+: (warning|error): .* \[([a-z0-9.-]+)(,-warnings-as-errors)?\]$/\2/p' \
  <<< "$out" | sort)
if [ "$got" != "$want" ]; then
  echo "checks_test: clang-tidy found, by check:" >&2
  echo "$got" >&2
  echo "expected:" >&2
  echo "$want" >&2
  echo "its output:" >&2
  echo "$out" >&2
  exit 1
fi
echo "checks_test: each of the $(wc -l <<< "$want") faults is found by its check, the kept forms pass"
