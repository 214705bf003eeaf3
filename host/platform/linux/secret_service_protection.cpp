#include "host/platform/linux/secret_service_protection.h"

#include <libsecret/secret.h>
#include <sodium.h>

#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace sound::platform {
namespace {

constexpr std::size_t kKeyBytes = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_secretbox_NONCEBYTES;
static_assert(kSealedOverhead == 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);

constexpr char kVersionAttribute[] = "version";
constexpr char kKeyLabel[] = "Quorvane Sound session key";
constexpr char kKeyContentType[] = "application/octet-stream";

// The key in this process's memory, wiped when it goes.
struct SessionKey {
    std::array<unsigned char, kKeyBytes> bytes{};
    SessionKey() = default;
    SessionKey(const SessionKey&) = delete;
    SessionKey& operator=(const SessionKey&) = delete;
    ~SessionKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

// The schema of the key item: one integer attribute, the blob layout's version.
SecretSchema keySchema(const std::string& name) {
    SecretSchema schema{};
    schema.name = name.c_str();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {kVersionAttribute, SECRET_SCHEMA_ATTRIBUTE_INTEGER};
    schema.attributes[1] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

// Frees a GError when it goes.
struct ErrorSlot {
    GError* error = nullptr;
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot() {
        if (error != nullptr) g_error_free(error);
    }
};

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// The GCancellable of one call, cancelled from whichever thread requests `stop`; a stop requested
// before the call cancels it before it starts.
class CallCancellable {
  public:
    explicit CallCancellable(std::stop_token stop)
        : cancellable_(g_cancellable_new()), onStop_(std::move(stop), Cancel{cancellable_.get()}) {}

    GCancellable* get() const { return cancellable_.get(); }

  private:
    struct Cancel {
        GCancellable* cancellable;
        // g_cancellable_cancel may be called from any thread.
        void operator()() const noexcept { g_cancellable_cancel(cancellable); }
    };

    // Declared first, so it goes last: the stop callback waits for a cancel running elsewhere.
    std::unique_ptr<GCancellable, GObjectUnref> cancellable_;
    std::stop_callback<Cancel> onStop_;
};

// What a failed Secret Service request means to the caller.
HResult requestFailure(const GError* error) {
    return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? kCancelled : kNoKeyStore;
}

// Reads the stored key: kOk, kNotFound when there is none, kNoKeyStore when the Secret Service
// cannot be asked, kCancelled when `cancellable` was cancelled first.
HResult lookupKey(const SecretSchema& schema, SessionKey& key, GCancellable* cancellable) {
    ErrorSlot slot;
    SecretValue* value = secret_password_lookup_binary_sync(
        &schema, cancellable, &slot.error, kVersionAttribute, kSealedVersion, nullptr);
    if (slot.error != nullptr) return requestFailure(slot.error);
    if (value == nullptr) return kNotFound;
    gsize length = 0;
    const gchar* secret = secret_value_get(value, &length);
    HResult hr = kBadSealedData;  // an item of ours that does not hold a key
    if (secret != nullptr && length == key.bytes.size()) {
        std::memcpy(key.bytes.data(), secret, length);
        hr = kOk;
    }
    secret_value_unref(value);
    return hr;
}

// Makes a new random key and stores it in the default collection.
HResult createKey(const SecretSchema& schema, SessionKey& key, GCancellable* cancellable) {
    randombytes_buf(key.bytes.data(), key.bytes.size());
    SecretValue* value = secret_value_new(reinterpret_cast<const gchar*>(key.bytes.data()),
                                          static_cast<gssize>(key.bytes.size()), kKeyContentType);
    ErrorSlot slot;
    const gboolean stored = secret_password_store_binary_sync(
        &schema, SECRET_COLLECTION_DEFAULT, kKeyLabel, value, cancellable, &slot.error,
        kVersionAttribute, kSealedVersion, nullptr);
    secret_value_unref(value);
    if (slot.error != nullptr) return requestFailure(slot.error);
    return stored ? kOk : kNoKeyStore;
}

bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

SecretServiceProtection::SecretServiceProtection(std::string schemaName)
    : schemaName_(std::move(schemaName)) {}

HResult SecretServiceProtection::protect(std::span<const std::uint8_t> bytes,
                                         std::vector<std::uint8_t>& blob, std::stop_token stop) {
    blob.clear();
    if (!sodiumReady()) return kFail;
    const SecretSchema schema = keySchema(schemaName_);
    const CallCancellable cancellable(std::move(stop));
    SessionKey key;
    HResult hr = lookupKey(schema, key, cancellable.get());
    if (hr == kNotFound) hr = createKey(schema, key, cancellable.get());
    if (failed(hr)) return hr;

    blob.resize(kSealedOverhead + bytes.size());
    blob[0] = kSealedVersion;
    unsigned char* nonce = blob.data() + 1;
    randombytes_buf(nonce, kNonceBytes);
    if (crypto_secretbox_easy(nonce + kNonceBytes, bytes.data(), bytes.size(), nonce,
                              key.bytes.data()) != 0) {
        blob.clear();
        return kFail;
    }
    return kOk;
}

HResult SecretServiceProtection::unprotect(std::span<const std::uint8_t> blob,
                                           std::vector<std::uint8_t>& bytes, std::stop_token stop) {
    bytes.clear();
    if (!sodiumReady()) return kFail;
    if (blob.size() < kSealedOverhead || blob[0] != kSealedVersion) return kBadSealedData;
    const SecretSchema schema = keySchema(schemaName_);
    const CallCancellable cancellable(std::move(stop));
    SessionKey key;
    if (const HResult hr = lookupKey(schema, key, cancellable.get()); failed(hr)) return hr;

    const unsigned char* nonce = blob.data() + 1;
    const unsigned char* sealed = nonce + kNonceBytes;
    const std::size_t sealedSize = blob.size() - 1 - kNonceBytes;
    bytes.resize(blob.size() - kSealedOverhead);
    if (crypto_secretbox_open_easy(bytes.data(), sealed, sealedSize, nonce, key.bytes.data()) !=
        0) {
        bytes.clear();
        return kBadSealedData;
    }
    return kOk;
}

HResult SecretServiceProtection::forgetKey() {
    const SecretSchema schema = keySchema(schemaName_);
    ErrorSlot slot;
    secret_password_clear_sync(&schema, nullptr, &slot.error, kVersionAttribute, kSealedVersion,
                               nullptr);
    return slot.error == nullptr ? kOk : kNoKeyStore;
}

std::unique_ptr<SessionProtection> createSessionProtection() {
    return std::make_unique<SecretServiceProtection>();
}

}  // namespace sound::platform
