# Shared by scripts/test-reliability.sh and scripts/fuzz-long.sh (sourced, not run): the sanitizer
# build folders, how each is configured, and the run-time options every sanitizer is run with.

root=${root:?set root to the repository folder before sourcing}
suppressions="$root/tests/reliability/sanitizers"
symbolizer=/usr/bin/llvm-symbolizer-14

# AddressSanitizer + UndefinedBehaviorSanitizer, leaks included, with libFuzzer's coverage so that the
# state fuzzers share this build with the unit and host-level tests. JUCE links the bundle with
# --no-undefined, so every program and the bundle take the sanitizers' shared run-time library.
asan_dir="$root/build-asan"
asan_flags="-fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer -gline-tables-only"
asan_runtime_dir=$(dirname "$(clang-14 -print-file-name=libclang_rt.asan-x86_64.so)")
asan_link_flags="$asan_flags -shared-libasan -Wl,-rpath,$asan_runtime_dir -fuse-ld=lld"
# The test programs load fontconfig themselves, as every Linux host with a user interface does: JUCE
# never releases fontconfig's caches, and a bundle unloaded at exit would take fontconfig with it and
# leave those caches unreachable (see sanitizers/lsan.supp).
asan_exe_link_flags="$asan_link_flags -Wl,--no-as-needed -lfontconfig -Wl,--as-needed"

tsan_dir="$root/build-tsan"
tsan_flags="-fsanitize=thread -fno-omit-frame-pointer -gline-tables-only"
tsan_link_flags="$tsan_flags -fuse-ld=lld"

# RealtimeSanitizer instruments only the test program; the shared code is built plainly with clang-22.
# Newer clang refuses a constructor template in JUCE 8.0.6's AudioPluginInstance that is never
# instantiated; parsing templates only when they are instantiated lets the headers compile.
rtsan_dir="$root/build-rtsan"
rtsan_flags="-gline-tables-only -fdelayed-template-parsing"

# Reports fail the run; each suppression file lists its entries one per finding, with the reason.
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:suppressions=$suppressions/asan.supp:external_symbolizer_path=$symbolizer"
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$suppressions/ubsan.supp:external_symbolizer_path=$symbolizer"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp:external_symbolizer_path=$symbolizer"
export RTSAN_OPTIONS="halt_on_error=1:external_symbolizer_path=$symbolizer"

# libFuzzer puts the C++ library ahead of the shared ASan run-time library in its programs' list of
# libraries, which the run-time library's start-up check would refuse.
fuzzer_asan_options="$ASAN_OPTIONS:verify_asan_link_order=0"

# configure_sanitizer_build <folder> <c compiler> <c++ compiler> <compile flags> <library link flags>
#                           <program link flags> [cmake arguments...]
# Line tables are all the debug information the sanitizers' reports need, and they keep links fast.
configure_sanitizer_build() {
    local dir=$1 cc=$2 cxx=$3 flags=$4 link_flags=$5 exe_link_flags=$6
    shift 6
    mkdir -p "$dir"
    # CC and CXX choose the compiler of a new folder and of juceaide, which JUCE builds while configuring.
    CC=$cc CXX=$cxx cmake -S "$root" -B "$dir" -G Ninja -Wno-dev \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLLVANE_BUILD_TESTS=ON \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
        -DCMAKE_EXE_LINKER_FLAGS="$exe_link_flags" -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
        -DCMAKE_MODULE_LINKER_FLAGS="$link_flags" "$@" >"$dir/configure.log" 2>&1 \
        || { cat "$dir/configure.log"; return 1; }
}

configure_asan_build() {
    configure_sanitizer_build "$asan_dir" clang-14 clang++-14 "$asan_flags" "$asan_link_flags" "$asan_exe_link_flags" \
        -DTOLLVANE_FUZZ=ON
}

# build_in <folder> [cmake --build arguments...]: the compiler's output goes to <folder>/build.log and
# is shown only when the build fails.
build_in() {
    local dir=$1
    shift
    cmake --build "$dir" "$@" >"$dir/build.log" 2>&1 || { tail -n 100 "$dir/build.log"; return 1; }
}

# JUCE's post-build step runs its helper on the instrumented bundle; its leaks at exit are not the
# plug-in's, and the tests check leaks themselves.
build_asan() {
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" build_in "$asan_dir" "$@"
}

configure_tsan_build() {
    configure_sanitizer_build "$tsan_dir" clang-14 clang++-14 "$tsan_flags" "$tsan_link_flags" "$tsan_link_flags"
}

configure_rtsan_build() {
    configure_sanitizer_build "$rtsan_dir" clang-22 clang++-22 "$rtsan_flags" "" "" -DTOLLVANE_RTSAN=ON
}
