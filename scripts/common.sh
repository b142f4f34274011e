# Shared by the scripts: where things are, and a configured build folder.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"
export CCACHE_BASEDIR="$root"
# Our sources use precompiled headers, which ccache caches only when told these are safe.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

configure() { # configure <build-folder> [cmake options...]
    local folder="$1"; shift
    cmake -S "$root" -B "$folder" -DCMAKE_BUILD_TYPE=Release "$@" > "$folder.configure.log" 2>&1 \
        || { cat "$folder.configure.log"; return 1; }
}
