// Session protection on Windows: the data-protection API in the current user's scope.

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

// Copies what the system returned, then wipes and frees its buffer.
void takeOutput(DATA_BLOB& output, std::vector<std::uint8_t>& into) {
    into.assign(output.pbData, output.pbData + output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
}

DATA_BLOB inputBlob(std::span<const std::uint8_t> bytes) {
    return {static_cast<DWORD>(bytes.size()), const_cast<BYTE*>(bytes.data())};
}

class DpapiSessionProtection : public SessionProtection {
  public:
    HResult protect(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& blob) override {
        blob.clear();
        DATA_BLOB input = inputBlob(bytes);
        DATA_BLOB output{};
        if (!CryptProtectData(&input, kBlobDescription, nullptr, nullptr, nullptr,
                              CRYPTPROTECT_UI_FORBIDDEN, &output)) {
            return lastError();
        }
        takeOutput(output, blob);
        return kOk;
    }

    HResult unprotect(std::span<const std::uint8_t> blob,
                      std::vector<std::uint8_t>& bytes) override {
        bytes.clear();
        DATA_BLOB input = inputBlob(blob);
        DATA_BLOB output{};
        if (!CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr,
                                CRYPTPROTECT_UI_FORBIDDEN, &output)) {
            return lastError();
        }
        takeOutput(output, bytes);
        return kOk;
    }
};

}  // namespace

std::unique_ptr<SessionProtection> createSessionProtection() {
    return std::make_unique<DpapiSessionProtection>();
}

}  // namespace sound::platform
