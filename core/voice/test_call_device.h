#pragma once

// Test support: signed-in devices with end-to-end encryption and a running sync against the homeserver
// double, and a voice-room call through it and the media-server double on loopback.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/runtime/clock.h"
#include "base/runtime/task.h"
#include "base/text/base64.h"
#include "base/text/json_read.h"
#include "base/text/participant_identity.h"
#include "core/voice/join.h"
#include "platform/http/client.h"
#include "platform/matrix/client.h"
#include "platform/matrix/encryption.h"
#include "platform/matrix/store/crypto_store.h"
#include "platform/matrix/sync_context.h"
#include "testing/homeserver/server.h"
#include "testing/mediaserver/media_server.h"
#include "testing/mediaserver/patience.h"

namespace brelk::voice::testing {

using nlohmann::json;
using namespace std::chrono_literals;

// A media server double started for the homeserver double, which names it as its call service "main".
inline std::unique_ptr<mediaserver::MediaServer> start_call_service(homeserver::Server& server,
                                                                    const std::string& secret) {
  auto started = mediaserver::MediaServer::start(
      {.api_secret = secret, .speaker_interval = std::chrono::milliseconds(100)});
  EXPECT_TRUE(started) << started.error().chain_text();
  if (!started) {
    return nullptr;
  }
  server.with_world([&](homeserver::World& world) {
    world.add_media_service("main", {.url = (*started)->url(), .api_key = "brelk-dev", .api_secret = secret});
    return 0;
  });
  return std::move(*started);
}

inline const json kEncryptedRoom = {
    {"type", "m.room.encryption"}, {"state_key", ""}, {"content", {{"algorithm", "m.megolm.v1.aes-sha2"}}}};

// One signed-in device: client, stores, encryption and a sync loop that hands the media keys it reads to
// the device's current call.
class CallDevice {
 public:
  CallDevice(homeserver::Server& server, boost::asio::thread_pool& pool, std::shared_ptr<http::Client> http,
             const std::filesystem::path& folder, const std::string& name)
      : pool_(pool), http_(std::move(http)) {
    server.with_world([&](homeserver::World& world) {
      world.register_user(name, name + "-pw");
      return 0;
    });
    client_ = std::make_shared<matrix::Client>(http_, server.base_url());
    matrix::Client::Identifier id;
    id.user = name;
    auto session = run(client_->login_password(id, name + "-pw", "call device"));
    EXPECT_TRUE(session) << session.error().chain_text();
    auto stores = matrix::store::AccountStores::open(folder / name, "pass");
    auto crypto_store = matrix::store::CryptoStore::open(folder / name / "crypto.db", "pass");
    EXPECT_TRUE(stores && crypto_store);
    stores_ = std::shared_ptr<matrix::store::AccountStores>(std::move(*stores));
    crypto_store_ = std::move(*crypto_store);
    auto encryption = matrix::Encryption::open(*client_, *crypto_store_, rt::real_clock(), &stores_->state());
    EXPECT_TRUE(encryption) << encryption.error().chain_text();
    encryption_ = std::shared_ptr<matrix::Encryption>(std::move(*encryption));
    client_->attach_sync(std::make_shared<matrix::SyncContext>(stores_, encryption_));
    EXPECT_TRUE(run(encryption_->upload_keys()));
    client_->sync_context()->add_handler(
        matrix::EventKind::timeline, "",
        [this](const json& event, const matrix::EventContext& where) { on_timeline(event, where); });
  }

  // The sync loop and its handlers end before the device does.
  ~CallDevice() {
    client_->sync_context()->clear_handlers();
    syncing_.abort();
    syncing_.join_blocking();
  }

  std::string user_id() const { return client_->session()->user_id; }
  std::string device_id() const { return client_->session()->device_id; }
  std::string identity() const { return participant_identity(user_id(), device_id()); }
  std::shared_ptr<matrix::Client> client() const { return client_; }

  void sync() { EXPECT_TRUE(run(client_->sync_context()->sync_once(*client_, {.timeout = 0ms}))); }
  void start_syncing() { syncing_ = rt::spawn(pool_.get_executor(), sync_loop(client_), "test sync"); }
  // Keys sent from now on do not reach this device.
  void stop_syncing() {
    syncing_.abort();
    syncing_.join_blocking();
  }

  rt::Task<Result<std::shared_ptr<VoiceSession>>> join_task(const std::string& room, AudioChoice audio,
                                                            std::function<void(std::string_view)> phase = {},
                                                            rt::Clock* clock = &rt::real_clock()) {
    JoinRequest request{
        .audio = audio, .room_id = room, .known_keys = known_keys(), .phase = std::move(phase)};
    request.room_options.loopback_only = true;
    request.room_options.jitter_latency_ms = 20;
    // A machine busy with other tests can stretch connecting the media well past the program's own limit.
    request.room_options.connect_timeout = mediaserver::kPatience;
    CallServices services{.clients = {client_, http_},
                          .keys = std::make_shared<RoomMediaKeySender>(client_),
                          .audio = audio_,
                          .platform_audio = platform_audio_,
                          .executor = pool_.get_executor(),
                          .clock = *clock};
    return join_voice_session(std::move(services), std::move(request));
  }

  std::shared_ptr<VoiceSession> join(const std::string& room, AudioChoice audio,
                                     std::function<void(std::string_view)> phase = {},
                                     rt::Clock* clock = &rt::real_clock()) {
    auto joined = run(join_task(room, audio, std::move(phase), clock));
    EXPECT_TRUE(joined) << joined.error().chain_text();
    if (!joined) {
      return nullptr;
    }
    std::lock_guard lock(mutex_);
    call_ = *joined;
    // Keys that came while the join ran.
    for (const auto& [identity, known] : keys_) {
      call_->set_participant_key(identity, known.index, known.key);
    }
    return *joined;
  }

  // A call joined elsewhere (through the program's commands) becomes the device's: keys it knows and
  // keys that come later go into it.
  void adopt(std::shared_ptr<VoiceSession> call) {
    std::lock_guard lock(mutex_);
    call_ = std::move(call);
    if (!call_) {
      return;
    }
    for (const auto& [identity, known] : keys_) {
      call_->set_participant_key(identity, known.index, known.key);
    }
  }

  std::shared_ptr<http::Client> http() const { return http_; }
  boost::asio::thread_pool& pool() { return pool_; }

  void left() {
    std::lock_guard lock(mutex_);
    call_.reset();
  }

  // The sound of calls that use the engine.
  void use_audio(std::shared_ptr<CallAudio> audio) { audio_ = std::move(audio); }
  // The media engine's devices, for calls that use them.
  void use_platform_audio(std::shared_ptr<mediaroom::PlatformAudio> platform) {
    platform_audio_ = std::move(platform);
  }

  std::map<std::string, KnownKey> known_keys() {
    std::lock_guard lock(mutex_);
    return keys_;
  }

  template <class T>
  T run(rt::Task<T> task) {
    return boost::asio::co_spawn(pool_, std::move(task), boost::asio::use_future).get();
  }

 private:
  static rt::Task<void> sync_loop(std::shared_ptr<matrix::Client> client) {
    for (;;) {
      auto synced = co_await client->sync_context()->sync_once(*client, {.timeout = 500ms});
      if (!synced) {
        co_await rt::real_clock().sleep_for(100ms);
      }
    }
  }

  // As the session's handlers do: only an encrypted key counts.
  void on_timeline(const json& event, const matrix::EventContext& where) {
    if (json_read::text_at(event, "type") != "org.zorv.brelk.media_key" || !where.encrypted()) {
      return;
    }
    const std::string sender = json_read::text_at(event, "sender");
    if (sender == user_id()) {
      return;
    }
    const json& content = json_read::at(event, "content");
    auto bytes = base64::decode(json_read::text_at(content, "key"));
    if (!bytes || bytes->size() != 32) {
      return;
    }
    std::array<std::uint8_t, 32> key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    const json& index = json_read::at(content, "index");
    const std::string identity = participant_identity(sender, json_read::text_at(content, "member_id"));
    const KnownKey known{index.is_number_integer() ? index.get<std::int32_t>() : 0, key};
    std::lock_guard lock(mutex_);
    keys_[identity] = known;
    if (call_) {
      call_->set_participant_key(identity, known.index, known.key);
    }
  }

  boost::asio::thread_pool& pool_;
  std::shared_ptr<http::Client> http_;
  std::shared_ptr<matrix::Client> client_;
  std::shared_ptr<matrix::store::AccountStores> stores_;
  std::unique_ptr<matrix::store::CryptoStore> crypto_store_;
  std::shared_ptr<matrix::Encryption> encryption_;
  rt::TaskHandle syncing_;
  std::mutex mutex_;
  std::shared_ptr<VoiceSession> call_;
  std::map<std::string, KnownKey> keys_;
  std::shared_ptr<CallAudio> audio_;
  std::shared_ptr<mediaroom::PlatformAudio> platform_audio_;
};

// Ends the devices of a test. One that failed half-way leaves its calls without leaving them: dropped,
// a call aborts its tasks, and what they still had in flight (a key being sent) ends on the pool before
// the devices and their stores go.
inline void end_devices(std::vector<std::unique_ptr<CallDevice>>& devices, boost::asio::thread_pool& pool) {
  for (auto& device : devices) {
    device->left();
    device->stop_syncing();
  }
  pool.join();
  devices.clear();
}

}  // namespace brelk::voice::testing
