#!/usr/bin/env bash
# Fails when a C++ file of the tree is not as .clang-format has it, and names the places
# (clang-format --dry-run). clang-format -i FILE... mends them.
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find host xmlserver linereader patchhost tests bench fuzz examples \
                         -name '*.cpp' -o -name '*.h' | sort)
fi
clang-format --dry-run --Werror "${files[@]}"
echo "format: ${#files[@]} files as .clang-format has them"
