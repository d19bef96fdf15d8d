/*
 * Builds errors and links them into a chain in which each one owns its cause through a shared
 * pointer to const. Copies of an error share the causes beneath it.
 */
#include "base/error/error.h"

#include "base/error/coded.h"

namespace brelk {

Error Error::coded(std::string code, std::string sentence) {
  // The message is built first because the next line moves the code away.
  Error error(coded_error(code, sentence));
  error.code_ = std::move(code);
  return error;
}

Error Error::context(std::string message) const& {
  return Error(*this).context(std::move(message));
}

Error Error::context(std::string message) && {
  Error outer(std::move(message));
  // Code, wait and kind stay on the inner error; the new outer one has only its message, so kind()
  // has to walk down the chain.
  outer.cause_ = std::make_shared<const Error>(std::move(*this));
  return outer;
}

Error Error::caused_by(Error cause) && {
  cause_ = std::make_shared<const Error>(std::move(cause));
  return std::move(*this);
}

Error Error::with_retry_after(RetryAfter wait) && {
  retry_after_ = wait;
  return std::move(*this);
}

Error Error::with_kind(ErrorKind kind) && {
  kind_ = std::move(kind);
  return std::move(*this);
}

const ErrorKind* Error::kind() const {
  for (const Error* link = this; link != nullptr; link = link->cause_.get()) {
    if (link->kind_) {
      return &*link->kind_;
    }
  }
  return nullptr;
}

std::string Error::chain_text() const {
  std::string text = message_;
  for (const Error* cause = cause_.get(); cause != nullptr; cause = cause->cause_.get()) {
    text += ": ";
    text += cause->message_;
  }
  return text;
}

}  // namespace brelk
