// Session protection on Windows: the data-protection API in the current user's scope, called on
// the shell's session worker thread.

// clang-format off
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include "host/platform/session_protection.h"

namespace sound::platform {
namespace {

// Stored inside every blob; not compared when a blob is opened.
constexpr wchar_t kBlobDescription[] = L"Quorvane Sound";

HResult lastError() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? kFail : static_cast<HResult>(HRESULT_FROM_WIN32(error));
}

// Runs one data-protection call on `input` and copies its output into `into`, then wipes and
// frees the buffer the system allocated.
template <typename Call>
HResult transform(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& into, Call call) {
    into.clear();
    DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE*>(input.data())};
    DATA_BLOB out{};
    if (!call(&in, &out)) return lastError();
    into.assign(out.pbData, out.pbData + out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return kOk;
}

class DpapiSessionProtection : public SessionProtection {
  public:
    // The data-protection calls cannot be cancelled: `stop` is not consulted.
    HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob,
                    std::stop_token) override {
        return transform(bytes, blob, [](DATA_BLOB* in, DATA_BLOB* out) {
            return CryptProtectData(in, kBlobDescription, nullptr, nullptr, nullptr,
                                    CRYPTPROTECT_UI_FORBIDDEN, out);
        });
    }

    HResult unprotect(std::span<const std::uint8_t> blob, std::vector<std::uint8_t>& bytes,
                      std::stop_token) override {
        return transform(blob, bytes, [](DATA_BLOB* in, DATA_BLOB* out) {
            return CryptUnprotectData(in, nullptr, nullptr, nullptr, nullptr,
                                      CRYPTPROTECT_UI_FORBIDDEN, out);
        });
    }
};

}  // namespace

std::unique_ptr<SessionProtection> createSessionProtection() {
    return std::make_unique<DpapiSessionProtection>();
}

}  // namespace sound::platform
