#pragma once

#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <memory>
#include <string>

namespace brelk::entryserver {

// A certificate authority made fresh for one test, and server certificates it signs for host names.
// Its root is written to a PEM file that clients are told to trust.
class TestCertificates {
 public:
  explicit TestCertificates(const std::filesystem::path& folder);
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  const std::filesystem::path& roots_file() const { return roots_file_; }

  // A TLS server context with a certificate for `host`, signed by the authority.
  boost::asio::ssl::context server_context(const std::string& host) const;

 private:
  struct Authority;
  std::unique_ptr<Authority> authority_;
  std::filesystem::path roots_file_;
};

}  // namespace brelk::entryserver
