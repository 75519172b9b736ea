// How a target reports a broken promise: what broke, on standard error, then
// an abort that libFuzzer keeps as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Present in coverage builds only: fuzz/coverage keeps what an input reached before it failed.
extern "C" int __llvm_profile_write_file() __attribute__((weak));  // NOLINT(bugprone-reserved-identifier)

namespace fuzzing {

[[noreturn]] inline void fail(const char* target, const std::string& what)
{
    std::fprintf(stderr, "%s: %s\n", target, what.c_str());
    if (__llvm_profile_write_file != nullptr)
        __llvm_profile_write_file();
    std::abort();
}

// Fails with `what` and the problem, unless the problem is empty.
inline void failOn(const char* target, const char* what, const std::string& problem)
{
    if (!problem.empty())
        fail(target, std::string(what) + ": " + problem);
}

}  // namespace fuzzing
