# Sourced by the build and test scripts, so that each build folder is
# configured the same way from every script, and a CI log shows where the
# time goes.

jobs=$(nproc)

# on_display <command...>: the command under a virtual X server of its own.
# -noreset: by default the server resets whenever its last client leaves and
# drops a client that connects at that moment, whose XOpenDisplay then fails
# or, now and then, dies of SIGPIPE writing its connection setup. Test
# programs come and go all the time, and a plug-in's JUCE connects its
# message thread to the display again with every first instance.
on_display() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
}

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

# phase <name> <command...>: runs the command and prints its wall time and the
# CPU time of everything it ran (user + system), and adds the line to
# $SOLAVIN2_PHASE_LOG when that is set (.ci/run prints them all at the end).
phase() {
    local name=$1
    shift
    local before after start=$SECONDS
    read -r -a before < /proc/$BASHPID/stat
    "$@"
    read -r -a after < /proc/$BASHPID/stat
    # Fields 16 and 17: CPU ticks of the waited-for children, user and system.
    local ticks=$(( after[15] + after[16] - before[15] - before[16] ))
    local line
    line=$(printf '%-34s %6d s wall %7d s CPU' "$name" $(( SECONDS - start )) $(( ticks / $(getconf CLK_TCK) )))
    echo "== phase: $line"
    if [ -n "${SOLAVIN2_PHASE_LOG:-}" ]; then
        echo "$line" >> "$SOLAVIN2_PHASE_LOG"
    fi
}

# build_sanitized <targets...>: the one sanitizer build, build/asan: clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, JUCE's assertions on and
# everything instrumented for libFuzzer. The GUI tests' assertion pass
# (scripts/test.sh), the engine's and the hosted plug-in's tests
# (scripts/sanitize.sh) and the fuzz targets (scripts/fuzz.sh) all come from
# it, so each source is compiled once for all three. Line tables are enough
# for the sanitizers' reports, and cost far less than full debug information.
build_sanitized() {
    local flags="-O1 -gline-tables-only -DNDEBUG"
    CC=clang CXX=clang++ configure build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" \
        -DSOLAVIN2_SANITIZE=address,undefined -DSOLAVIN2_FUZZ=ON -DSOLAVIN2_JUCE_ASSERTIONS=ON > /dev/null
    cmake --build build/asan --parallel "$jobs" --target "$@"
}
