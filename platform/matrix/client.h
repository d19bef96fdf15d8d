#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/error/error.h"
#include "base/runtime/async_mutex.h"
#include "base/runtime/clock.h"
#include "platform/http/client.h"
#include "platform/matrix/error.h"

namespace brelk::matrix {

class SyncContext;
using json = nlohmann::json;
template <class T = void>
using Task = boost::asio::awaitable<T>;

struct RequestConfig {
  std::chrono::milliseconds timeout{30'000};
  int retries = 2;  // attempts after the first
  std::chrono::milliseconds max_backoff{12'000};
  // The longest answers taken, counted unpacked: a sync answer, media, and every other JSON answer.
  std::size_t max_sync_body = std::size_t{256} << 20;
  std::size_t max_media_body = std::size_t{512} << 20;
  std::size_t max_json_body = std::size_t{32} << 20;
  // A homeserver trickling an answer holds sync (or any request) no longer than this allows.
  http::MinimumRate minimum_answer_rate{.bytes_per_second = 1024, .grace = std::chrono::seconds(10)};
};

// Waits a while; injectable so retries and back-off run on a virtual clock in tests.
using Sleep = std::function<Task<void>(std::chrono::milliseconds)>;
// Sleeps on the given clock, which must outlive the client.
Sleep clock_sleep(rt::Clock& clock);
Sleep real_sleep();

// The signed-in session; also what a saved sign-in is restored from.
struct Session {
  std::string user_id;
  std::string device_id;
  std::string access_token;
  std::optional<std::string> refresh_token{};  // only when the server issued one
};

// One client-server API request. Path segments are given decoded and encoded here.
struct ApiRequest {
  std::string method = "GET";
  std::vector<std::string> path{};
  std::vector<std::pair<std::string, std::string>> query{};
  std::optional<json> body{};
  std::optional<std::string> raw_body{};  // media uploads
  std::string content_type{};
  bool authenticated = true;
  std::optional<std::chrono::milliseconds> timeout{};  // instead of the configured one
  // No time limit, only one on a stall (uploads of any size over any link); overrides `timeout`.
  bool untimed = false;
  bool retry_rate_limits = true;          // off: a 429 comes back at once to a caller that runs its own retry
  std::optional<std::size_t> max_body{};  // instead of the configured JSON limit
  http::TransferProgress upload_progress{};  // told how much of the body each attempt has sent
};

// A request under /_matrix/client/v3 with the given path segments.
ApiRequest client_request(std::string method, std::vector<std::string> path, std::optional<json> body = {});

// The client for one homeserver: request settings, the signed-in session, retries with back-off.
class Client {
 public:
  Client(std::shared_ptr<http::Sender> http, std::string homeserver_url, RequestConfig config = {},
         Sleep sleep = real_sleep());

  const std::string& homeserver() const { return homeserver_; }
  const RequestConfig& config() const { return config_; }

  void restore(Session session);
  std::optional<Session> session() const;
  std::optional<std::string> user_id() const;
  // Set when the server answered M_UNKNOWN_TOKEN with soft_logout: the device may sign in again.
  bool soft_logged_out() const;

  // Any HTTP status is a response; transport failures (after the retries) are errors.
  Task<Result<http::Response>> send(ApiRequest request);
  // A success status gives the JSON body; any other gives the Matrix error.
  Task<Result<json>> call(ApiRequest request);

  // Sign-in and account.
  struct Identifier {
    std::string kind = "m.id.user";  // or "m.id.thirdparty"
    std::string user{};              // m.id.user
    std::string medium{};            // m.id.thirdparty
    std::string address{};
  };
  Task<Result<Session>> login_password(Identifier identifier, std::string password, std::string device_name,
                                       std::optional<std::string> device_id = std::nullopt);
  Task<Result<void>> logout();
  Task<Result<json>> whoami();
  // Registers with the dummy stage when the server asks for one; other flows come back as the error.
  Task<Result<Session>> register_account(std::string username, std::string password, std::string device_name);

  // Rooms and membership.
  Task<Result<std::string>> create_room(json body);
  Task<Result<std::string>> join(std::string room_id_or_alias, std::vector<std::string> via = {});
  Task<Result<void>> leave(std::string room_id);
  Task<Result<void>> forget(std::string room_id);
  Task<Result<void>> invite(std::string room_id, std::string user_id);
  Task<Result<void>> kick(std::string room_id, std::string user_id, std::optional<std::string> reason = {});
  Task<Result<void>> ban(std::string room_id, std::string user_id, std::optional<std::string> reason = {});
  Task<Result<void>> unban(std::string room_id, std::string user_id);
  Task<Result<std::string>> knock(std::string room_id_or_alias, std::optional<std::string> reason = {},
                                  std::vector<std::string> via = {});

  // Events. A send keeps its transaction id across retries so it lands once.
  Task<Result<std::string>> send_event(std::string room_id, std::string type, json content,
                                       std::optional<std::string> transaction_id = std::nullopt);
  // The status and body of the state write, whatever they are.
  Task<Result<http::Response>> send_state(std::string room_id, std::string type, std::string state_key,
                                          json content, bool retry_rate_limits = true);
  // nullopt when the room has no such state event (404).
  Task<Result<std::optional<json>>> get_state(std::string room_id, std::string type, std::string state_key);
  Task<Result<json>> get_all_state(std::string room_id);
  Task<Result<json>> members(std::string room_id);
  Task<Result<json>> messages(std::string room_id, std::optional<std::string> from, std::string dir,
                              int limit, std::optional<json> filter = std::nullopt);
  Task<Result<json>> context(std::string room_id, std::string event_id, int limit);
  Task<Result<json>> event(std::string room_id, std::string event_id);
  Task<Result<std::string>> redact(std::string room_id, std::string event_id,
                                   std::optional<std::string> reason,
                                   std::optional<std::string> transaction_id = std::nullopt);
  Task<Result<void>> read_markers(std::string room_id, std::optional<std::string> fully_read,
                                  std::optional<std::string> read, std::optional<std::string> read_private);
  Task<Result<void>> typing(std::string room_id, bool typing, std::chrono::milliseconds timeout);
  // Reports the event to the homeserver's administrators (no score).
  Task<Result<void>> report(std::string room_id, std::string event_id, std::optional<std::string> reason);

  // Account data, tags, profile, presence.
  Task<Result<std::optional<json>>> account_data(std::string type, std::optional<std::string> room_id = {});
  Task<Result<void>> set_account_data(std::string type, json content,
                                      std::optional<std::string> room_id = {});
  Task<Result<void>> set_tag(std::string room_id, std::string tag, std::optional<double> order);
  Task<Result<void>> remove_tag(std::string room_id, std::string tag);
  Task<Result<json>> profile(std::string user_id);
  Task<Result<void>> set_profile_field(std::string field, json value);
  Task<Result<void>> set_presence(std::string presence, std::optional<std::string> status_msg = {});
  // The user's presence record ({presence, last_active_ago, status_msg, ...}).
  Task<Result<json>> presence(std::string user_id);

  // Media (authenticated endpoints).
  Task<Result<std::string>> upload(std::string bytes, std::string content_type,
                                   std::optional<std::string> file_name);
  // The same, telling `progress` how many of the bytes have gone out while they travel.
  Task<Result<std::string>> upload(std::string bytes, std::string content_type,
                                   std::optional<std::string> file_name, http::TransferProgress progress);
  // `max_body` instead of the configured media limit.
  Task<Result<http::Response>> download(std::string mxc_uri, std::optional<std::size_t> max_body = {});
  // method: "scale" or "crop".
  Task<Result<http::Response>> thumbnail(std::string mxc_uri, int width, int height, std::string method);
  // The largest upload the server takes (`m.upload.size` of its media configuration), asked once per
  // client: one request at a time, kept after the first success, asked again after a failure.
  Task<Result<std::uint64_t>> max_upload_size();

  // Directory, spaces, calls.
  Task<Result<json>> public_rooms(std::optional<std::string> search, int limit);
  Task<Result<json>> search_users(std::string term, int limit);
  Task<Result<json>> hierarchy(std::string room_id);
  Task<Result<json>> openid_token();
  // Delayed events (MSC4140): a state event the server sends after `delay` unless restarted or
  // cancelled first. Returns the delay id.
  Task<Result<std::string>> send_delayed_state(std::string room_id, std::string type, std::string state_key,
                                               json content, std::chrono::milliseconds delay);
  // action: "restart", "cancel" or "send".
  Task<Result<void>> update_delayed_event(std::string delay_id, std::string action);
  Task<Result<json>> rtc_transports();

  // One /sync request. The request may take the long-poll time-out plus the configured one.
  struct SyncParams {
    std::optional<std::string> since{};
    std::chrono::milliseconds timeout{0};
    std::optional<std::string> filter{};
    std::optional<std::string> set_presence{};
    bool full_state = false;
  };
  Task<Result<json>> sync(SyncParams params);

  // A fresh transaction id.
  std::string new_transaction_id();

  // The sync side (stores, handlers, room updates), attached once the client is signed in with its
  // stores; null before.
  void attach_sync(std::shared_ptr<SyncContext> sync);
  std::shared_ptr<SyncContext> sync_context() const;

 private:
  std::string url_for(const ApiRequest& request) const;
  std::chrono::milliseconds backoff(int attempt) const;

  std::shared_ptr<http::Sender> http_;
  std::string homeserver_;
  RequestConfig config_;
  Sleep sleep_;
  mutable std::mutex mutex_;
  std::optional<Session> session_;
  bool soft_logged_out_ = false;
  std::uint64_t transaction_counter_ = 0;
  std::string transaction_prefix_;
  std::shared_ptr<SyncContext> sync_;
  rt::AsyncMutex<std::optional<std::uint64_t>> upload_limit_;
};

// Percent-encodes one path segment or query component.
std::string encode_component(std::string_view text);
// One path segment: percent-encoded, and a segment of dots only ("." or "..") with its dots encoded too,
// so no room id, event type or state key can step out of the path it is put in.
std::string encode_path_segment(std::string_view text);

}  // namespace brelk::matrix
