// Sanitizers reserve terabytes of address space for their shadow memory, so
// no address-space limit can apply to a sanitized program: tests that run
// under such a limit skip themselves where kShadowMemory is true.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESSEL_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESSEL_SHADOW_MEMORY 1
#endif
#endif

#ifdef TESSEL_SHADOW_MEMORY
inline constexpr bool kShadowMemory = true;
#else
inline constexpr bool kShadowMemory = false;
#endif
