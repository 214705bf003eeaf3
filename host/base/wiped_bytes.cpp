#include "host/base/wiped_bytes.h"

namespace sound {

void wipeBytes(std::span<std::uint8_t> bytes) noexcept {
    // Stores through a volatile pointer are observable behaviour: no optimiser drops them.
    volatile std::uint8_t* data = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        data[i] = 0;
}

WipedBytes& WipedBytes::operator=(WipedBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes = std::move(other.bytes);
        other.bytes.clear();
    }
    return *this;
}

void WipedBytes::wipe() noexcept {
    // Within capacity, so the resize never allocates: the spare room gets wiped as well.
    bytes.resize(bytes.capacity());
    wipeBytes(bytes);
    bytes.clear();
}

}  // namespace sound
