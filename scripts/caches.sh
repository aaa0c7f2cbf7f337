# The caches that make later runs of the builds and the checks fast, kept outside the clone so
# that every clone of the repository shares them, at whatever path it sits: ccache behind the
# compilers, and the clean results of clang-tidy (scripts/clang-tidy-cached.py). Sourced from the
# repository's root by the scripts that build; a new build of the host (another toolchain, a
# sanitizer) gets the same cache by passing "${vorn_compiler_launcher[@]}" to CMake's configure.

vorn_cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/vorn-3d-viewer
export VORN_TIDY_CACHE_DIR=${VORN_TIDY_CACHE_DIR:-$vorn_cache_root/clang-tidy}

# CCACHE_BASEDIR makes the paths under the clone relative in what ccache hashes, so a clone at
# another path hits the same entries; an engineer's own CCACHE_DIR is kept.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$vorn_cache_root/ccache}
  export CCACHE_BASEDIR=$PWD
  vorn_compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  vorn_compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
