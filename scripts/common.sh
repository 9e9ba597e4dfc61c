# Shared by scripts/test and scripts/run: configure and build into build/.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
jobs=$(nproc 2>/dev/null || echo 2)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

configure() { # build-dir [cmake options...]
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  else
    cmake -S "$root" -B "$dir" "$@" >/dev/null
  fi
}

configure_and_build() { # build-dir [cmake options...]
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

# Builds only the named targets the configured tree has (the launcher is
# missing where GTK 3 is).
build_targets() { # build-dir target...
  local dir=$1; shift
  local known wanted=()
  known=$(cmake --build "$dir" --target help 2>/dev/null)
  for t in "$@"; do
    grep -qE "(^|[. ])$t(:|$)" <<<"$known" && wanted+=("$t")
  done
  cmake --build "$dir" -j "$jobs" --target "${wanted[@]}"
}

# Registers a folder as the game's install location in the user's registry
# store, as an installer would: the launcher writes its settings file there,
# the game reads it from there.
register_install_folder() { # build-dir folder
  "$1/tools/registry/zreg" set-string HKLM 'SOFTWARE\Solvane\Quellwick 2\1.00' Location "$2"
}
