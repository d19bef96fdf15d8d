#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/error/error.h"
#include "platform/http/message.h"

namespace brelk::matrix {

// A failed answer from the homeserver: its HTTP status and the Matrix error body.
struct MatrixError {
  int status = 0;
  std::string errcode{};  // empty when the body was not a Matrix error
  std::string error{};
  std::optional<std::chrono::milliseconds> retry_after{};  // retry_after_ms, else Retry-After
  bool soft_logout = false;

  // "[429 / M_LIMIT_EXCEEDED] Too Many Requests", or "[502] Bad Gateway" without an errcode.
  std::string text() const;
  // The error value callers see, of kind `ServerAnswer`; a rate limit carries its wait.
  Error to_error() const;
};

// Reads the error of a non-success response (any body, including none or non-JSON).
MatrixError parse_matrix_error(const http::Response& response);

// The homeserver's answer inside an error made by `to_error` (the error itself or one of its causes):
// its status, errcode and text; nullopt for failures that never reached the server.
std::optional<MatrixError> matrix_error_in(const Error& error);

}  // namespace brelk::matrix
