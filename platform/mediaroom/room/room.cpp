#include <thread>

#include "platform/mediaroom/room/room_state.h"
#include "platform/mediaroom/room/state_events.h"

namespace brelk::mediaroom {

namespace {

using namespace std::chrono_literals;

}  // namespace

Participant Room::local_participant() const {
  std::lock_guard lock(state_mutex_);
  return local_;
}

std::vector<Participant> Room::remote_participants() const {
  std::lock_guard lock(state_mutex_);
  std::vector<Participant> out;
  for (const auto& [sid, p] : remotes_)
    out.push_back(p);
  return out;
}

std::string Room::room_name() const {
  std::lock_guard lock(state_mutex_);
  return room_name_;
}

std::optional<RoomEvent> Room::next_event(std::chrono::milliseconds timeout) {
  return events_.pop(timeout);
}

void Room::close() {
  if (closed_.exchange(true))
    return;
  {
    std::lock_guard lock(state_mutex_);
    ready_cv_.notify_all();
  }
  // A reconnect in progress stops at its next step; its wait between attempts ends here.
  if (thread_.joinable()) {
    on_io([this] {
      retry_cancel_.emit(asio::cancellation_type::terminal);
      // Nothing of the room stays asleep on its clock.
      debounce_cancel_.emit(asio::cancellation_type::terminal);
      answer_cancel_.emit(asio::cancellation_type::terminal);
      // Nor does it wait for a server that has gone quiet: what it waits for is dropped, which ends
      // the wait now rather than at its time-out.
      pending_publish_.clear();
      in_flight_.clear();
    });
    if (reconnect_thread_.joinable())
      reconnect_thread_.join();
  }
  if (auto client = signal()) {
    wire::SignalRequest leave;
    leave.mutable_leave()->set_reason(wire::CLIENT_INITIATED);
    leave.mutable_leave()->set_action(wire::LeaveRequest::DISCONNECT);
    send(leave);
    client->close();
    // The leave goes out before the socket closes; give it a moment.
    for (int i = 0; i < 100 && !client->is_closed(); ++i)
      std::this_thread::sleep_for(5ms);
  }
  // The signalling thread first: it drives the peers.
  io_.stop();
  if (thread_.joinable())
    thread_.join();
  for (const auto& peer : {publisher(), subscriber()}) {
    if (peer)
      peer->close();
  }
  {
    std::lock_guard lock(media_mutex_);
    for (auto& [mid, stream] : streams_)
      stream->end();
    for (auto& [mid, stream] : video_streams_)
      stream->end();
  }
  emit(event::Disconnected{DisconnectReason::client_initiated});
  events_.close();
}

void Room::emit(RoomEvent e) {
  queue_room_event(events_, std::move(e));
}

bool Room::stale(unsigned gen) const {
  return gen != generation_.load();
}

std::shared_ptr<PeerConnection> Room::publisher() const {
  std::lock_guard lock(peers_mutex_);
  return publisher_;
}

std::shared_ptr<PeerConnection> Room::subscriber() const {
  std::lock_guard lock(peers_mutex_);
  return subscriber_;
}

std::shared_ptr<SignalClient> Room::signal() {
  std::lock_guard lock(signal_mutex_);
  return signal_;
}

void Room::set_signal(std::shared_ptr<SignalClient> client) {
  std::lock_guard lock(signal_mutex_);
  signal_ = std::move(client);
  // A loss reported before this was of an older socket.
  lost_again_ = false;
}

void Room::send(const wire::SignalRequest& request) {
  if (auto client = signal())
    client->send(request);
}

Result<std::unique_ptr<MediaRoom>> connect_room(std::string server_url, std::string token,
                                                RoomOptions options) {
  auto room = std::make_unique<Room>(std::move(server_url), std::move(token), std::move(options));
  if (auto ok = room->connect(); !ok) {
    return std::unexpected(ok.error().context("mediaroom: could not join the room"));
  }
  return room;
}

}  // namespace brelk::mediaroom
