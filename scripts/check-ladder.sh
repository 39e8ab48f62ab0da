#!/usr/bin/env bash
# Checks the library ladder of the engine: no library calls one above it.
#   base < platform < companion < pixels < core < script < cg < compositor
#        < shell < media < presentation < engine
# 1. Declared: no library's CMake links a library above it.
# 2. Called: no symbol a library needs is defined only in a library above it
#    (read with nm from the built static libraries in BUILD, default
#    build/test; build first).
# 3. Included: no engine source includes a header of a rung above its
#    own.
# Prints each violation and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}

ladder=(qv_base qv_platform qv_companion qv_pixels qv_core qv_script qv_cg qv_compositor qv_shell qv_media
        qv_presentation qv_engine)
declare -A rank
for i in "${!ladder[@]}"; do rank[${ladder[$i]}]=$i; done
violations=0
report() {
  echo "ladder: $*"
  violations=$((violations + 1))
}

# 1. Declared dependencies.
while IFS= read -r line; do
  target=$(sed -E 's/^target_link_libraries\(([A-Za-z0-9_]+).*/\1/' <<<"$line")
  [[ -n "${rank[$target]:-}" ]] || continue
  for dependency in $(grep -oE '\bqv_[a-z_]+\b' <<<"${line#*"$target"}"); do
    [[ -n "${rank[$dependency]:-}" ]] || continue
    if ((rank[$dependency] > rank[$target])); then
      report "$target declares a dependency on $dependency, which lies above it"
    fi
  done
done < <(cat base/CMakeLists.txt platform/CMakeLists.txt companion/CMakeLists.txt render/CMakeLists.txt \
  core/CMakeLists.txt script/CMakeLists.txt cg/CMakeLists.txt shell/CMakeLists.txt media/CMakeLists.txt \
  engine/CMakeLists.txt |
  tr '\n' ' ' | grep -oE 'target_link_libraries\([^)]*\)')

# 2. Calls, from the symbol tables.
if [[ ! -d "$build" ]]; then
  echo "ladder: no build folder $build (build the engine first)" >&2
  exit 2
fi
workspace=$(mktemp -d)
trap 'rm -rf "$workspace"' EXIT
for library in "${ladder[@]}"; do
  archive=$(find "$build" -name "lib$library.a" -print -quit)
  if [[ -z "$archive" ]]; then
    echo "ladder: $library is not built in $build" >&2
    exit 2
  fi
  # Strong definitions only: inline functions and templates are defined
  # weakly wherever they are used.
  nm --defined-only "$archive" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u \
    >"$workspace/$library.defined"
  nm --undefined-only "$archive" 2>/dev/null | awk 'NF >= 2 { print $NF }' | sort -u >"$workspace/$library.needed"
done
for i in "${!ladder[@]}"; do
  lower=${ladder[$i]}
  for ((j = i + 1; j < ${#ladder[@]}; j++)); do
    upper=${ladder[$j]}
    while IFS= read -r symbol; do
      report "$lower calls $(c++filt <<<"$symbol"), defined in $upper above it"
    done < <(comm -12 "$workspace/$lower.needed" "$workspace/$upper.defined")
  done
done

# 3. Includes: no source includes a header of a rung above its own.
# render/ holds three rungs: the compositor, presentation and the pixels.
rung_of() {
  local path=$1
  case "$path" in
    render/compositor*) echo qv_compositor ;;
    render/presentation*) echo qv_presentation ;;
    render/*) echo qv_pixels ;;
    *) echo "qv_${path%%/*}" ;;
  esac
}
while IFS= read -r hit; do
  file=${hit%%:*}
  header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$hit")
  [[ -n "${rank[$(rung_of "$header")]:-}" ]] || continue
  if ((rank[$(rung_of "$header")] > rank[$(rung_of "$file")])); then
    report "${hit%%#*}includes $header, which lies above it"
  fi
done < <(grep -rnE '#include "(base|platform|companion|render|core|script|cg|shell|media|engine)/' base platform \
  companion render core script cg shell media engine --include='*.h' --include='*.cpp' || true)

if ((violations > 0)); then
  echo "ladder: $violations violation(s)"
  exit 1
fi
echo "ladder: every library calls only the libraries below it"
