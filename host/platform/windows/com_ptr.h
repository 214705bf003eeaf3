#pragma once

// Private to the Windows audio layer: owning handles for what COM hands out.

#include <objbase.h>

#include <utility>

namespace sound::platform::windows {

// Owns one reference to a COM interface and releases it when it goes; move-only, so every
// reference is released exactly once whatever path a call takes.
template <typename T>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            pointer_ = std::exchange(other.pointer_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const noexcept { return pointer_; }
    T* operator->() const noexcept { return pointer_; }
    explicit operator bool() const noexcept { return pointer_ != nullptr; }

    // Releases the held reference and returns the slot for a call that fills it.
    T** put() noexcept {
        reset();
        return &pointer_;
    }
    // The same slot typed as COM's untyped out-parameter (CoCreateInstance, Activate, GetService).
    void** putVoid() noexcept { return reinterpret_cast<void**>(put()); }

    void reset() noexcept {
        if (pointer_ != nullptr) std::exchange(pointer_, nullptr)->Release();
    }

  private:
    T* pointer_ = nullptr;
};

// Frees a block that COM allocated for the caller (ids, mix formats) when it goes.
template <typename T>
class CoTaskMemory {
  public:
    CoTaskMemory() noexcept = default;
    CoTaskMemory(const CoTaskMemory&) = delete;
    CoTaskMemory& operator=(const CoTaskMemory&) = delete;
    ~CoTaskMemory() { CoTaskMemFree(pointer_); }

    T* get() const noexcept { return pointer_; }
    T** put() noexcept {
        CoTaskMemFree(std::exchange(pointer_, nullptr));
        return &pointer_;
    }

  private:
    T* pointer_ = nullptr;
};

}  // namespace sound::platform::windows
