// The sanitizer settings of a sanitized build, built into every program of it: the programs the
// tests start (the CLI, the emulator, the simulator) run with them whatever their environment.
// ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS still add to them.
extern "C" {

// intercept_tls_get_addr=0: GCC 12's runtime, when it records a thread's dynamic TLS blocks, takes a
// block that malloc placed 16 bytes into a page for an old glibc layout and reads a bogus range
// from before it; the leak check at exit then scans that range and dies ("Tracer caught signal
// 11"), depending only on where the heap happens to put the block. Not recording them loses no
// roots: glibc's own vector of those blocks hangs from the thread's static TLS, which is scanned.
const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0";
}

// The Firebird client library keeps its engine state (and libtommath's big numbers, and the
// converters it opens) for the process's lifetime and frees none of it at exit. Only those
// libraries are exempt: a frame of theirs anywhere in the allocation's stack.
const char* __lsan_default_options() {
    return "print_suppressions=0";
}

const char* __lsan_default_suppressions() {
    return "leak:libfbclient.so\n"
           "leak:libtommath.so\n";
}

const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

} // extern "C"
