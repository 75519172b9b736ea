// SHA-256 of what the tool reads, fed in pieces as they arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace disklens {

enum class Sha256Method;  // in common/sha256_methods.h

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    // The fastest method this processor has.
    Sha256();
    explicit Sha256(Sha256Method method);

    // Pieces of any size give the digest of their concatenation.
    void update(std::span<const std::uint8_t> bytes);
    // Pads what is left and gives the digest; the hasher is spent after it.
    Sha256Digest finish();

private:
    static constexpr std::size_t blockSize = 64;

    void compress(const std::uint8_t* blocks, std::size_t count);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, blockSize> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalBytes_ = 0;
    Sha256Method method_;
};

// The digest as 64 lowercase hex digits.
std::string sha256Hex(const Sha256Digest& digest);

}  // namespace disklens
