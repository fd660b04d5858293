// Whether this test build is instrumented by AddressSanitizer. Its allocator
// keeps freed blocks in quarantine and maps shadow memory beside the heap,
// so the process's resident figures no longer say what the program itself
// holds, and everything it does runs several times slower.
#pragma once

namespace lumen::test_support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace lumen::test_support
