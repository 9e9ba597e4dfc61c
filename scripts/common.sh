# Shared by scripts/test and scripts/run: configure and build into build/.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

configure_and_build() { # build-dir [cmake options...]
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  else
    cmake -S "$root" -B "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$jobs"
}

# Registers a folder as the game's install location in the user's registry
# store, as an installer would: the launcher writes its settings file there,
# the game reads it from there.
register_install_folder() { # build-dir folder
  "$1/tools/registry/zreg" set-string HKLM 'SOFTWARE\Solvane\Quellwick 2\1.00' Location "$2"
}
