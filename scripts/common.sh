# Sourced by the build and test scripts, so that each build folder is
# configured the same way from every script, and a CI log shows where the
# time goes.

jobs=$(nproc)

# configure <folder> <cmake options...>: Ninja, and the compiler cache when
# the machine has one (a rebuild then costs seconds; without it, all works
# the same).
configure() {
    local folder=$1
    shift
    local cache=()
    if command -v ccache > /dev/null; then
        cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    fi
    cmake -S . -B "$folder" -G Ninja "${cache[@]}" "$@"
}
