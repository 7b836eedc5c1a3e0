// Whether this build runs under AddressSanitizer, for code that keeps its own memory (pools)
// and hands everything to the general allocator instead while the sanitizer
// watches, so that overruns and uses after release are still caught. Header only.
#ifndef RUNTIME_SANITIZER_H
#define RUNTIME_SANITIZER_H

#if defined(__SANITIZE_ADDRESS__)
#define OS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OS_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef OS_ADDRESS_SANITIZER
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

#endif
