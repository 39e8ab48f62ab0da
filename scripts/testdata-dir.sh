#!/usr/bin/env bash
# Prints the folder of the shared test files (decoder images, sounds):
# $QV_TESTDATA_DIR when set, else shared/testdata beside the checkout, else
# beside the repository this checkout was cloned from (a clean CI clone of
# a local repository). Prints nothing and fails when none holds a README.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)

candidates=()
[[ -n "${QV_TESTDATA_DIR:-}" ]] && candidates+=("$QV_TESTDATA_DIR")
candidates+=("$source_dir/../shared/testdata")
origin=$(git -C "$source_dir" config --get remote.origin.url 2>/dev/null || true)
if [[ -n "$origin" && -d "$origin" ]]; then
  candidates+=("$origin/../shared/testdata")
fi

for folder in "${candidates[@]}"; do
  if [[ -f "$folder/README.md" ]]; then
    (cd "$folder" && pwd)
    exit 0
  fi
done
exit 1
