# Shared by the scripts that run the demo (sourced): its development folder.
#
# The build writes the compiled demo game (demo/game.qvd) into
# $build/demo/game/qvbin, the pictures it generates into $build/demo/game/cg
# (its QCG pictures into the pack $build/demo/game/pac/qcg.qpf) and the
# sounds into $build/demo/game/sound. The development folder gets no
# compiled files of its own: the stand-in compiler hands them over, as the
# script compiler does while a game is being written; the pictures and
# sounds lie in the folder itself.

# Makes $1/demo/devgame anew from the build folder $1 and sets `game` to
# its absolute path.
make_demo_folder() {
  local build="$1"
  game="$PWD/$build/demo/devgame"
  rm -rf "$game"
  mkdir -p "$game/system/ZERuz/output"
  cp "$build/tools/qv_standin_compiler" "$game/system/ZERuz/ZERuz.exe"
  cp -r "$build/demo/game/qvbin" "$game/system/ZERuz/output/"
  cp -r "$build/demo/game/cg" "$game/"
  cp -r "$build/demo/game/pac" "$game/"
  cp -r "$build/demo/game/sound" "$game/"
}
