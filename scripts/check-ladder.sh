#!/usr/bin/env bash
# Checks the library ladder of the engine: no library calls one above it.
# Each top folder is one rung, from the bottom up:
#   base < platform < companion < pixels < core < script < cg < shell
#        < media < render < engine
# A rung may hold more than one library; they are listed in the order they
# may call each other (platform: the interfaces and shared services, the
# software 3D device, the null back end, the SDL back end, the selector).
# 1. Declared: no library's CMake links a library above it.
# 2. Called: no symbol a library needs is defined only in a library above it
#    (read with nm from the built static libraries in BUILD, default
#    build/test; build first).
# 3. Included: no engine source includes a header of a rung above its own,
#    and only the back ends and the selector include platform/null/ or
#    platform/sdl/.
# Prints each violation and fails when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}

rungs=(base platform companion pixels core script cg shell media render engine)
ladder=(qv_base qv_platform qv_software_gpu qv_platform_null qv_platform_sdl qv_platform_selector qv_companion qv_pixels
        qv_core qv_script qv_cg qv_shell qv_media qv_compositor qv_presentation qv_engine)
declare -A rank rung_rank
for i in "${!ladder[@]}"; do rank[${ladder[$i]}]=$i; done
for i in "${!rungs[@]}"; do rung_rank[${rungs[$i]}]=$i; done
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
done < <(for rung in "${rungs[@]}"; do find "$rung" -name CMakeLists.txt -exec cat {} +; done |
  tr '\n' ' ' | grep -oE 'target_link_libraries\([^)]*\)')

# Each library of the ladder is declared in the folder of its rung, and
# every library a rung's folder declares is on the ladder.
declared=$(for rung in "${rungs[@]}"; do
  find "$rung" -name CMakeLists.txt -exec grep -ohE 'qv_add_library\((qv_[a-z_]+)' {} + |
    sed "s/^qv_add_library(/$rung /"
done)
while read -r rung library; do
  [[ -n "${rank[$library]:-}" ]] || report "$library (in $rung/) is not on the ladder"
done <<<"$declared"
for library in "${ladder[@]}"; do
  grep -qE " $library\$" <<<"$declared" ||
    report "$library is on the ladder but no rung's folder declares it"
done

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

# 3. Includes: no source includes a header of a rung above its own; the
# rung of a file is its top folder. The back ends are reached through the
# platform interfaces: only they and the selector include them.
backends='^platform/(null|sdl)/'
rung_folders=$(IFS='|'; echo "${rungs[*]}")
while IFS= read -r hit; do
  file=${hit%%:*}
  header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$hit")
  if ((rung_rank[${header%%/*}] > rung_rank[${file%%/*}])); then
    report "${hit%%#*}includes $header, which lies above it"
  fi
  if [[ $header =~ $backends && ! $file =~ $backends && ! $file =~ ^platform/selector/ ]]; then
    report "${hit%%#*}includes the back end header $header"
  fi
done < <(grep -rnE "#include \"($rung_folders)/" "${rungs[@]}" --include='*.h' --include='*.cpp' || true)

if ((violations > 0)); then
  echo "ladder: $violations violation(s)"
  exit 1
fi
echo "ladder: every library calls only the libraries below it"
