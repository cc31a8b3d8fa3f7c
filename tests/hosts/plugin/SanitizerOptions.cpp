// The sanitizer runtime's defaults for the programs that load our bundles.
//
// Clang 14's runtime notes the range of each loaded library's thread-local
// block from the 16 bytes before the block, as glibc 2.19 laid them out. Our
// glibc allocates these blocks with malloc, so a block that lands 16 bytes
// into a page (the bundles' 24 bytes: one in 256) has the allocator's chunk
// header taken for its range, and LeakSanitizer's tracer dies scanning it at
// exit ("Tracer caught signal 11"). Without that interception the blocks are
// still roots of the leak check: everything the dynamic linker allocates is.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>

extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif
#endif
