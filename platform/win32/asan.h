// QZ_ASAN is defined when the code is built with AddressSanitizer: gcc says so with
// __SANITIZE_ADDRESS__, clang through __has_feature. The callers keep allocations that system
// libraries make on their behalf (GL driver, font configuration) out of the leak checker.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define QZ_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ASAN 1
#endif
#endif
