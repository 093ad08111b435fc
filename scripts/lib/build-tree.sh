# Sourced by the scripts that run programs from a build tree (bench, soak).
#
# build_tree [BUILD_DIR]: sets $build to BUILD_DIR, which must be configured
# already; without it installs what is missing, configures the default
# preset and takes build/default.
build_tree() {
  if [[ $# -eq 1 ]]; then
    build=$1
    [[ -f $build/CMakeCache.txt ]] || { echo "$0: $build is not a configured build tree" >&2; exit 1; }
  else
    scripts/install-deps
    cmake --preset default >/dev/null
    build=build/default
  fi
}
