// Whether the build runs under AddressSanitizer or ThreadSanitizer, as g++
// and clang++ each say it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define DISKLENS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DISKLENS_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define DISKLENS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DISKLENS_THREAD_SANITIZER 1
#endif
#endif
