/*
 * Keeps credentials in the desktop keyring through libsecret's blocking calls, one item for each
 * pair of service and account. The methods copy their views into strings first, because libsecret
 * wants null-terminated text, and turn a GError into the project's error. The class has no state
 * of its own, so a store made later finds what an earlier one wrote.
 */
#include <libsecret/secret.h>

#include "platform/os/credentials/credential_store.h"

namespace brelk::os {
namespace {

// Entries are told apart by these two attributes; the schema name keeps them out of other programs'.
const SecretSchema kSchema = {"org.zorv.brelk.Credential",
                              SECRET_SCHEMA_NONE,
                              {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// secret_password_free wipes the text before releasing it, which a plain g_free does not do.
struct SecretFree {
  void operator()(gchar* secret) const { secret_password_free(secret); }
};

// Takes ownership of `raw` and frees it on return, after its message has been copied. A null `raw`
// is allowed and gives, for example, "keyring write: unknown keyring failure".
Error keyring_error(std::string_view what, GError* raw) {
  ErrorPtr error(raw);
  return Error(std::string(what) + ": " + (error ? error->message : "unknown keyring failure"));
}

class SecretServiceStore final : public CredentialStore {
 public:
  Result<void> write(std::string_view service, std::string_view account, std::string_view secret) override {
    std::string s(service), a(account), value(secret);
    std::string label = s + " (" + a + ")";
    GError* error = nullptr;
    // Storing under attributes that match an existing item replaces it; the label is for display
    // and plays no part in the match. The variadic attribute list must end with a null pointer.
    if (!secret_password_store_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                    nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr)) {
      return fail(keyring_error("keyring write", error));
    }
    return {};
  }

  Result<std::optional<std::string>> read(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* error = nullptr;
    std::unique_ptr<gchar, SecretFree> secret(secret_password_lookup_sync(
        &kSchema, nullptr, &error, "service", s.c_str(), "account", a.c_str(), nullptr));
    // A null secret means either that nothing matched or that the lookup failed, so the error has
    // to be looked at first.
    if (error != nullptr) {
      return fail(keyring_error("keyring read", error));
    }
    if (!secret) {
      return std::optional<std::string>();
    }
    return std::optional<std::string>(secret.get());
  }

  Result<void> remove(std::string_view service, std::string_view account) override {
    std::string s(service), a(account);
    GError* error = nullptr;
    // The call also returns false when no item matched, so the error alone tells a failure and
    // removing an absent entry succeeds.
    secret_password_clear_sync(&kSchema, nullptr, &error, "service", s.c_str(), "account", a.c_str(),
                               nullptr);
    if (error != nullptr) {
      return fail(keyring_error("keyring delete", error));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<CredentialStore> make_secret_service_store() {
  return std::make_unique<SecretServiceStore>();
}

}  // namespace brelk::os
