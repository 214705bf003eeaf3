#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace sound {

// Overwrites `bytes` with zeros in a way the compiler keeps even when the memory is freed next.
void wipeBytes(std::span<std::uint8_t> bytes) noexcept;

// A byte buffer that holds a secret (a session, or the blob sealing it) and overwrites its whole
// allocation with zeros when it goes or is given new contents; moved from, it is empty. Growing
// `bytes` may leave an earlier copy behind: size it once.
class WipedBytes {
  public:
    WipedBytes() = default;
    explicit WipedBytes(std::vector<std::uint8_t> bytes) noexcept : bytes(std::move(bytes)) {}
    ~WipedBytes() { wipe(); }

    WipedBytes(WipedBytes&& other) noexcept : bytes(std::move(other.bytes)) { other.bytes.clear(); }
    WipedBytes& operator=(WipedBytes&& other) noexcept;
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;

    // Zeros every byte of the allocation (size and spare capacity) and empties the buffer.
    void wipe() noexcept;

    std::vector<std::uint8_t> bytes;
};

}  // namespace sound
