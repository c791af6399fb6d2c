#pragma once

namespace hlx::test {

// How many times longer a program of this build takes than a release build: the sanitizers slow every
// allocation and memory access, so the time limits of real clients and daemons are stretched by it.
constexpr int kSlowdown =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    3;
#else
    1;
#endif

} // namespace hlx::test
