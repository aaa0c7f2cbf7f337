# The caches that make later runs of the builds and the checks fast, kept outside the clone so
# that every clone of the repository shares them, at whatever path it sits: ccache behind the
# compilers, and the clean results of clang-tidy (scripts/clang-tidy-cached.py). Sourced from the
# repository's root by the scripts that build; a new build of the host (another toolchain, a
# sanitizer) gets the same cache by passing "${vorn_compiler_launcher[@]}" to CMake's configure.

vorn_cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/vorn-3d-viewer
export VORN_TIDY_CACHE_DIR=${VORN_TIDY_CACHE_DIR:-$vorn_cache_root/clang-tidy}

# CCACHE_BASEDIR makes the paths under the clone relative in what ccache hashes, so a clone at
# another path hits the same entries; an engineer's own CCACHE_DIR is kept. CCACHE_NOHASHDIR lets
# the builds with debug information (the sanitizer build) hit too: their objects then name the
# folder of the clone that first compiled them, which only a debugger reading sources would notice.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$vorn_cache_root/ccache}
  export CCACHE_BASEDIR=$PWD
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  vorn_compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  vorn_compiler_launcher=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
