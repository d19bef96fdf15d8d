/*
 * Keeps a call's session in step with its media room. Loop waits for the next room event and
 * awaits the `handle` overload for its type before it takes another, so handlers never overlap.
 * They update the tables and counters shared through RoomEvents, start readers for subscribed
 * tracks and send VoiceEvents. Two courses span several events: a failed decryption asks the
 * sender for its key at limited intervals, and a reconnect runs watch_sfu_move beside the loop
 * until the room is back or gone. A Disconnected event ends the loop.
 */
#include "core/voice/room_events.h"

#include <nlohmann/json.hpp>
#include <type_traits>

#include "base/log/log.h"
#include "base/text/text.h"
#include "core/state/app_state.h"
#include "core/voice/media_key_tasks.h"
#include "core/voice/permissions.h"
#include "core/voice/receive_stats.h"
#include "core/voice/transports.h"
#include "core/voice/video_probe.h"
#include "platform/mediaroom/media_room_tasks.h"

namespace brelk::voice {

namespace {

constexpr std::string_view kLogTarget = "brelk_core::voice";
using nlohmann::json;
namespace ev = mediaroom::event;

constexpr auto kEventWait = std::chrono::milliseconds(200);
// A mute of the own microphone that arrives within this time of the last own mute change is taken
// as its echo, not as a mute by the server.
constexpr auto kOwnMuteGrace = std::chrono::milliseconds(1500);
constexpr auto kKeyRequestGap = std::chrono::seconds(5);
constexpr std::size_t kSoundIdLength = 16;
constexpr std::size_t kBlackPerReport = 4;
constexpr std::string_view kScreenAudioPrefix = "screen-audio:";
// The UI tone of another member starting a screen share.
constexpr std::uint8_t kToneRemoteShare = 8;

// Reads a list sent by another member, so nothing about its shape is assumed. Anything but an
// array gives an empty list, and items that are not strings are skipped without counting towards
// `limit`: ["a", 1, "b"] with a limit of 2 gives both strings.
std::vector<std::string> strings_of(const json& list, std::size_t limit) {
  std::vector<std::string> out;
  if (!list.is_array()) {
    return out;
  }
  for (const json& item : list) {
    if (out.size() >= limit) {
      break;
    }
    if (item.is_string()) {
      out.push_back(item.get<std::string>());
    }
  }
  return out;
}

const char* quality_text(mediaroom::ConnectionQuality quality) {
  switch (quality) {
    case mediaroom::ConnectionQuality::excellent:
      return "excellent";
    case mediaroom::ConnectionQuality::good:
      return "good";
    case mediaroom::ConnectionQuality::poor:
      return "poor";
    // Leaves the switch for the return below, which also covers a value outside the enumeration.
    case mediaroom::ConnectionQuality::lost:
      break;
  }
  return "lost";
}

mediaroom::DataMessage data_to(const std::string& identity, std::string topic, std::string payload) {
  return {.payload = std::move(payload),
          .topic = std::move(topic),
          .reliable = true,
          .destination_identities = {identity}};
}

// `known`, the request times and the move watch are touched only by the handlers, which run one
// after another, and so have no lock. What other parts of the session read goes through the
// shared, locked tables.
class Loop {
 public:
  explicit Loop(RoomEvents loop) : l_(std::move(loop)) {}

  // A watch that outlived the loop could still announce the end of a call that is already over.
  ~Loop() {
    if (move_watch_) {
      move_watch_->abort();
    }
  }

  rt::Task<void> run() {
    for (;;) {
      auto next = co_await mediaroom::next_event_task(l_.room, kEventWait);
      // No event within the wait is normal; the loop just waits again.
      if (!next) {
        continue;
      }
      // Handled ahead of the visit because it is the one event that ends the loop.
      if (auto* disconnected = std::get_if<ev::Disconnected>(&*next)) {
        on_disconnected(*disconnected);
        co_return;
      }
      // `next` stays alive until the handler has finished, so handlers may keep references into
      // the event across their own suspensions.
      co_await std::visit([this](auto& event) { return handle(event); }, *next);
    }
  }

 private:
  rt::Task<void> handle(ev::ParticipantConnected& e) {
    // Copied first, as the next line moves the participant away. The map must hold the newcomer
    // before the permissions are worked out from it.
    const std::string identity = e.participant.identity;
    l_.known[identity] = std::move(e.participant);
    update_track_permissions(*l_.room, l_.known);
    l_.counters->remote_participants.fetch_add(1);
    if (l_.audio) {
      l_.audio->play_join_leave_chime(true);
    }
    l_.key_resend.notify();
    // The newcomer has not seen earlier state messages, so it is told directly, and only when
    // there is a deafened state to tell.
    if (l_.deafened->load()) {
      auto message = data_to(identity, "zorv.voice_state", json{{"deaf", true}}.dump());
      (void)l_.room->send_data(std::move(message));
    }
    co_return;
  }

  // A member that names itself anew (a web client setting its attribute after joining) may receive
  // other tracks from now on.
  rt::Task<void> handle(ev::ParticipantUpdated& e) {
    const auto known = l_.known.find(e.participant.identity);
    // An update for a member that is not in the map is dropped, so no entry without the rest of
    // its data comes into being.
    if (known == l_.known.end()) {
      co_return;
    }
    known->second.name = e.participant.name;
    known->second.metadata = e.participant.metadata;
    known->second.attributes = e.participant.attributes;
    update_track_permissions(*l_.room, l_.known);
  }

  rt::Task<void> handle(ev::ParticipantDisconnected& e) {
    const std::string& identity = e.participant.identity;
    // Clears the member from the per-member tables of streams, watches, deafness and quality. Its
    // band cell is left in place, and a track it publishes after coming back uses the same cell.
    l_.streams->remove_participant_streams(identity);
    l_.stream_watchers->with([&](auto& watchers) { return watchers.erase(identity); });
    l_.known.erase(identity);
    l_.remote_deafened->with([&](auto& deaf) { return deaf.erase(identity); });
    l_.remote_quality->with([&](auto& qualities) { return qualities.erase(identity); });
    if (l_.audio) {
      l_.audio->play_join_leave_chime(false);
    }
    l_.counters->remote_participants.fetch_sub(1);
    co_return;
  }

  rt::Task<void> handle(ev::TrackSubscribed& e) {
    if (e.publication.kind == mediaroom::TrackKind::video) {
      l_.streams->attach_remote_video(e.publication, e.participant_identity);
      start_video_probe(e.publication.sid);
      co_return;
    }
    auto stream = l_.room->remote_audio(e.publication.sid);
    // The track can be gone by the time its event is handled; then there is nothing to read.
    if (!stream) {
      co_return;
    }
    // Everything but the sound of a screen share counts as a voice.
    const bool voice = e.publication.source != mediaroom::TrackSource::screen_share_audio;
    // Without playback, `playback` stays null and the gain stays at its default, yet the reader is
    // started all the same so that the track is counted.
    auto playback = l_.playback ? l_.playback->add_playback_source() : nullptr;
    Gain gain;
    if (playback) {
      l_.played_tracks->with([&](auto& played) {
        // The table holds weak pointers and does not keep a source alive; the reader owns it.
        // Entries of ended tracks are cleared whenever a new one is added, which keeps the table
        // from growing over a long call.
        std::erase_if(played, [](const auto& entry) { return entry.second.expired(); });
        played[e.publication.sid] = playback;
      });
      // A share's sound follows its stream's volume and the ducking; a voice its member's volume.
      constexpr std::string_view kShareSound = "screen-audio:";
      const std::string& name = e.publication.name;
      // A share's sound named "screen-audio:X" is filed under X, so that it shares the volume of
      // stream X. A share's sound without that prefix is filed under its own track sid.
      gain = voice ? l_.gains->add_source(e.participant_identity)
                   : l_.stream_audio->add_source(
                         name.starts_with(kShareSound) ? name.substr(kShareSound.size()) : e.publication.sid);
    }
    RemoteAudioInputs inputs{.voice = voice,
                             .counters = l_.counters,
                             .active_speakers = l_.active_speakers,
                             .playback = std::move(playback),
                             .gain = std::move(gain)};
    // Speech statistics and the band belong to a member, so a share's sound and a track without an
    // identity get neither.
    if (voice && !e.participant_identity.empty()) {
      const std::string& identity = e.participant_identity;
      inputs.sender =
          KnownSender{.identity = identity,
                      .stats = std::make_shared<TrackReceiveStats>(l_.room, e.publication.sid, l_.executor)};
      // The cell is created under the lock on the member's first voice track and shared from then
      // on. It starts at 0, which stands until a band is decided.
      inputs.band = l_.band_cells->with([&](auto& cells) {
        auto& cell = cells[identity];
        if (!cell) {
          cell = std::make_shared<std::atomic<std::uint32_t>>(0);
        }
        return cell;
      });
    }
    // The reader must not refer to the Loop, which may end before it, so it takes everything it
    // needs along. `clock` points to the session's clock behind the reference, not into `l_`, and
    // that clock must outlive the readers.
    l_.readers->start("brelk-voice-rx", [stream = std::move(stream), inputs = std::move(inputs),
                                         clock = &l_.clock](std::stop_token stop) mutable {
      // The stream, the reader and with it the playback source go when the stream ends.
      const auto frames = std::move(stream);
      RemoteAudioReader reader(std::move(inputs), *clock);
      run_remote_audio_reader(*frames, reader, std::move(stop));
    });
  }

  // The diagnostics read the track's pictures from a stream of their own, beside the watches.
  void start_video_probe(const std::string& sid) {
    auto frames = l_.room->remote_video(sid);
    if (!frames) {
      return;
    }
    l_.readers->start("brelk-video-rx",
                      [frames = std::move(frames), counters = l_.counters](std::stop_token stop) mutable {
                        // Both are released when the stream ends.
                        const auto stream = std::move(frames);
                        RemoteVideoProbe probe(std::move(counters));
                        run_remote_video_probe(*stream, probe, std::move(stop));
                      });
  }

  rt::Task<void> handle(ev::TrackMuted& e) {
    if (!e.muted || e.participant_identity != l_.own_identity) {
      co_return;
    }
    auto mic = l_.mic_track->get();
    // Only a mute of the microphone track in use matters; a mute of another own track, such as a
    // share, is ignored.
    if (!mic || mic->sid() != e.track_sid) {
      co_return;
    }
    // `mute_changed_at` has to be in milliseconds of the same system clock. With a change at
    // 10,000, an event at 11,500 still counts as the own mute and one at 11,501 is reported as the
    // server's.
    const auto since_own = state::now_ms(l_.clock.system_now()) - l_.mute_changed_at->load();
    if (since_own > static_cast<std::uint64_t>(kOwnMuteGrace.count())) {
      l_.voice_events->send({.kind = VoiceEvent::Kind::server_muted});
    }
  }

  rt::Task<void> handle(ev::ActiveSpeakersChanged& e) {
    l_.active_speakers->set(std::move(e.identities));
    co_return;
  }

  rt::Task<void> handle(ev::ConnectionQualityChanged& e) {
    // The own quality goes out as an event, while that of the others is kept in the table for
    // whoever looks it up.
    if (e.participant_identity == l_.own_identity) {
      l_.voice_events->send({.kind = VoiceEvent::Kind::quality, .text = quality_text(e.quality)});
    } else {
      l_.remote_quality->with(
          [&](auto& qualities) { return qualities[e.participant_identity] = quality_text(e.quality); });
    }
    co_return;
  }

  rt::Task<void> handle(ev::DataReceived& e) {
    const auto& message = e.message;
    const std::string& from = message.sender_identity;
    if (!message.topic || from.empty()) {
      co_return;
    }
    const std::string& topic = *message.topic;
    // Parsing without exceptions turns a malformed payload into a discarded value. That is not an
    // object, so the branches below read it as having no fields.
    const json payload = json::parse(message.payload, nullptr, false);
    if (topic == "zorv.watch") {
      const json sids = payload.is_object() ? payload.value("sids", json()) : json();
      l_.stream_watchers->with([&](auto& watchers) {
        // Each report replaces the sender's previous one, so an empty or unreadable list means
        // that the sender watches nothing. The time is from steady_clock and not `l_.clock`; an
        // age must be measured against the same clock.
        watchers[from] = StreamWatch{strings_of(sids, kMaxWatchedSids), std::chrono::steady_clock::now()};
        return 0;
      });
      const json black = payload.is_object() ? payload.value("black", json()) : json();
      l_.black_streams->with([&](auto& streams) {
        for (auto& sid : strings_of(black, kBlackPerReport)) {
          // The cap holds for all senders together: with 62 sids stored, a report of four new ones
          // adds two and the others are dropped.
          if (streams.size() < kMaxBlackStreams) {
            streams.insert(std::move(sid));
          }
        }
        return 0;
      });
    } else if (topic == "zorv.key_request") {
      LOG_INFO("voice: {} asks for our media key", from);
      // The limit is kept per sender, so one member that asks over and over cannot trigger a
      // resend each time.
      if (incoming_requests_.allow(from, l_.clock.now())) {
        l_.key_resend.notify();
      }
    } else if (topic == "zorv.voice_state") {
      if (!payload.is_discarded()) {
        // Only a literal true counts as deaf; 1 or "true" does not. Valid JSON without the field
        // clears the state, while a payload that does not parse leaves it unchanged.
        const bool deaf = payload.is_object() && payload.value("deaf", json()) == json(true);
        l_.remote_deafened->with([&](auto& map) { return map[from] = deaf; });
      }
    } else if (topic == "zorv.sound") {
      const json id = payload.is_object() ? payload.value("id", json()) : json();
      if (id.is_string()) {
        l_.voice_events->send(
            {.kind = VoiceEvent::Kind::sound,
             .text = std::string(text::first_scalars(id.get<std::string>(), kSoundIdLength)),
             .from = from});
      }
    }
  }

  rt::Task<void> handle(ev::EncryptionStateChanged& e) {
    using State = mediaroom::EncryptionState;
    if (e.state == State::ok) {
      l_.counters->e2ee_ok_events.fetch_add(1);
      co_return;
    }
    if (e.state != State::missing_key && e.state != State::decryption_failed) {
      co_return;
    }
    (e.state == State::missing_key ? l_.counters->missing_key : l_.counters->decrypt_errors).fetch_add(1);
    const std::string& identity = e.participant_identity;
    // An own failure is counted above, but there is nobody to ask for the key.
    if (identity == l_.own_identity) {
      co_return;
    }
    const auto now = l_.clock.now();
    auto asked = outgoing_requests_.find(identity);
    // Failures can arrive in quick succession, so each member is asked once per gap. After a
    // request at 10 s, one at exactly 15 s is still held back and a later one goes out.
    if (asked != outgoing_requests_.end() && now - asked->second <= kKeyRequestGap) {
      co_return;
    }
    // Noted before sending and whatever the result, so a failed send also waits out the gap.
    outgoing_requests_[identity] = now;
    LOG_WARN("voice: {} for {}, asking for the key",
             e.state == State::missing_key ? "MissingKey" : "DecryptionFailed", identity);
    (void)l_.room->send_data(data_to(identity, "zorv.key_request", "{}"));
    l_.key_resend.notify();
  }

  rt::Task<void> handle(ev::TrackUnpublished& e) {
    l_.streams->remove_stream(e.track_sid);
    co_return;
  }

  rt::Task<void> handle(ev::TrackPublished& e) {
    // Own tracks change what web clients may receive.
    update_track_permissions(*l_.room, l_.known);
    if (l_.audio && e.publication.source == mediaroom::TrackSource::screen_share) {
      l_.audio->play_ui_tone(kToneRemoteShare);
    }
    co_return;
  }

  rt::Task<void> handle(ev::Reconnecting&) {
    l_.voice_events->send({.kind = VoiceEvent::Kind::reconnecting});
    // A second Reconnecting without a Reconnected between them would otherwise leave two watches
    // running, and both could end the call.
    if (move_watch_) {
      move_watch_->abort();
    }
    move_watch_ = rt::spawn(
        l_.executor,
        watch_sfu_move(l_.clients, l_.room_id, l_.device_id, l_.sfu_url, l_.voice_events, &l_.clock),
        "voice move watch");
    co_return;
  }

  rt::Task<void> handle(ev::Reconnected&) {
    // The watch goes before the news is sent, since the call has recovered and must no longer be
    // ended by it.
    if (move_watch_) {
      move_watch_->abort();
      move_watch_.reset();
    }
    l_.voice_events->send({.kind = VoiceEvent::Kind::reconnected});
    co_return;
  }

  // Takes the events that need no action. The exact overloads above win over this template, so an
  // event type without one of its own is ignored silently and not reported by the compiler.
  template <class Other>
  rt::Task<void> handle(Other&) {
    co_return;
  }

  void on_disconnected(const ev::Disconnected& e) {
    if (move_watch_) {
      move_watch_->abort();
      move_watch_.reset();
    }
    // Cleared before the event goes out, so that whoever reacts to the end already finds the call
    // marked as not connected.
    l_.counters->connected.store(false);
    if (auto reason = ended_reason(e.reason)) {
      l_.voice_events->send({.kind = VoiceEvent::Kind::ended, .text = *reason});
    }
  }

  RoomEvents l_;
  std::map<std::string, rt::Clock::TimePoint> outgoing_requests_;
  KeyRequestLimit incoming_requests_;
  // Set from a Reconnecting event until the room is back or disconnected.
  std::optional<rt::TaskHandle> move_watch_;
};

}  // namespace

std::optional<std::string> ended_reason(mediaroom::DisconnectReason reason) {
  using R = mediaroom::DisconnectReason;
  switch (reason) {
    case R::client_initiated:
      return std::nullopt;
    case R::duplicate_identity:
      return "duplicate";
    case R::server_shutdown:
      return "server";
    case R::participant_removed:
      return "kicked";
    case R::room_deleted:
    case R::room_closed:
      return "room_closed";
    // These share the text that watch_sfu_move sends, so a lost connection looks the same to the
    // receiver whichever way it was noticed.
    case R::state_mismatch:
    case R::join_failure:
    case R::signal_close:
      return "network";
    default:
      return "other";
  }
}

rt::Task<void> run_room_events(RoomEvents loop) {
  // `events` lives in this coroutine's frame, so its destructor stops the move watch even when the
  // task is dropped before the room disconnects.
  Loop events(std::move(loop));
  co_await events.run();
}

// The parameters are taken by value because the task runs on after the handler that spawned it has
// returned. Only `clock` is a bare pointer and must outlive the task.
rt::Task<void> watch_sfu_move(TokenClients clients, std::string room_id, std::string device_id,
                              std::string sfu_url,
                              std::shared_ptr<rt::BroadcastSender<VoiceEvent>> voice_events,
                              rt::Clock* clock) {
  constexpr int kAttempts = 15;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Waiting first gives a short interruption time to heal before anything is asked. If every
    // lookup ran into its timeout, the 15 rounds would take 15 * (5 + 15) = 300 s.
    co_await clock->sleep_for(std::chrono::seconds(5));
    auto access = co_await rt::with_timeout(*clock, std::chrono::seconds(15),
                                            discover_livekit_transports(clients, room_id, device_id),
                                            "media access timed out");
    // A timeout, a failed lookup and an unchanged address all lead to the next attempt. After the
    // last one the task ends without an event and leaves the outcome to the room.
    if (access && *access && (*access)->url != sfu_url) {
      LOG_WARN("voice: {} is down, the call moved to {}", sfu_url, (*access)->url);
      voice_events->send({.kind = VoiceEvent::Kind::ended, .text = "network"});
      co_return;
    }
  }
}

}  // namespace brelk::voice
