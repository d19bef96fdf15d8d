#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/runtime/task.h"
#include "base/runtime/thread_name.h"
#include "core/route/tls_client.h"
#include "testing/entryserver/loopback_dialer.h"
#include "testing/entryserver/test_certificates.h"

namespace brelk::entryserver {

// A TLS server on 127.0.0.1 with a certificate for `host`, on a thread of its own; each connection is
// handed to `serve` once the handshake is done.
class TlsServer {
 public:
  TlsServer(const TestCertificates& certificates, std::string host);
  virtual ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string authority() const { return host_ + ":" + std::to_string(port_); }

 protected:
  // Starts accepting; called by the last constructor.
  void open();
  // Ends the thread before the derived parts go; called by the last destructor.
  void close();
  virtual rt::Task<void> serve(route::TlsStream& stream) = 0;

  LoopbackDialer dialer_;

 private:
  rt::Task<void> accept_loop();
  rt::Task<void> handshake_and_serve(boost::asio::ip::tcp::socket socket);

  std::string host_;
  boost::asio::ssl::context context_;
  boost::asio::io_context io_{1};
  boost::asio::ip::tcp::acceptor acceptor_;
  rt::TaskSet tasks_;
  std::uint16_t port_ = 0;
  rt::NamedThread thread_;
};

// The entry-server double: takes CONNECT host:port inside TLS, connects to it (every host on loopback)
// and relays bytes both ways without looking into them.
class EntryServer final : public TlsServer {
 public:
  EntryServer(const TestCertificates& certificates, std::string host);
  ~EntryServer() override;

  // The targets of the tunnels it opened, in order.
  std::vector<std::string> tunnels() const;

 private:
  rt::Task<void> serve(route::TlsStream& stream) override;

  mutable std::mutex mutex_;
  std::vector<std::string> tunnels_;
};

// Stands for a homeserver's TLS: ends TLS for `host` and passes the bytes to a plain server on
// 127.0.0.1:`backend_port`.
class TlsFront final : public TlsServer {
 public:
  TlsFront(const TestCertificates& certificates, std::string host, std::uint16_t backend_port);
  ~TlsFront() override;

 private:
  rt::Task<void> serve(route::TlsStream& stream) override;

  std::uint16_t backend_port_;
};

}  // namespace brelk::entryserver
