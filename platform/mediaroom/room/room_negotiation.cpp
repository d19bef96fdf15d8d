// The publishing negotiation: requests are debounced, or in fast-publish mode queued so one offer is out at
// a time and waits a bounded time for its answer. Everything here runs on the signalling thread.
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "base/log/log.h"
#include "base/runtime/clock.h"
#include "platform/mediaroom/room/room_state.h"

namespace brelk::mediaroom {

rt::Clock& Room::clock() const {
  return options_.clock ? *options_.clock : rt::real_clock();
}

void Room::publisher_negotiation_needed() {
  LOG_DEBUG("publisher_negotiation_needed: fast_publish={}", fast_publish_);
  if (fast_publish_) {
    queue_negotiation();
    return;
  }
  // A burst of requests leads to one negotiation, a full delay after the last of them.
  debounce_until_ = clock().now() + kNegotiationDebounce;
  if (!debouncing_) {
    debouncing_ = true;
    asio::co_spawn(io_, debounce_negotiation(generation_), asio::detached);
  }
}

asio::awaitable<void> Room::debounce_negotiation(unsigned gen) {
  try {
    while (clock().now() < debounce_until_) {
      co_await asio::co_spawn(io_, clock().sleep_until(debounce_until_),
                              asio::bind_cancellation_slot(debounce_cancel_.slot(), asio::use_awaitable));
    }
  } catch (const std::exception&) {
    co_return;  // the session that asked is over
  }
  if (stale(gen) || closed_)
    co_return;
  debouncing_ = false;
  LOG_DEBUG("negotiating the publisher (debounced)");
  if (auto sent = send_offer(); !sent)
    LOG_ERROR("failed to negotiate the publisher: {}", sent.error().chain_text());
}

void Room::queue_negotiation() {
  if (awaiting_answer_) {
    LOG_DEBUG("already waiting for answer, marking for retry");
    negotiation_queue_ = NegotiationQueue::retry_pending;
    return;
  }
  switch (negotiation_queue_) {
    case NegotiationQueue::running:
      LOG_DEBUG("queue_negotiation: marking for retry");
      negotiation_queue_ = NegotiationQueue::retry_pending;
      break;
    case NegotiationQueue::retry_pending:
      LOG_DEBUG("queue_negotiation: already pending retry");
      break;
    case NegotiationQueue::idle:
      LOG_DEBUG("queue_negotiation: starting new negotiation");
      negotiation_queue_ = NegotiationQueue::running;
      asio::co_spawn(io_, run_fast_negotiation(generation_), asio::detached);
      break;
  }
}

asio::awaitable<void> Room::run_fast_negotiation(unsigned gen) {
  for (;;) {
    LOG_DEBUG("negotiating the publisher (fast mode)");
    awaiting_answer_ = true;
    if (auto sent = send_offer(); !sent) {
      LOG_ERROR("failed to negotiate the publisher: {}", sent.error().chain_text());
      awaiting_answer_ = false;
    } else {
      LOG_DEBUG("offer sent, waiting for answer...");
      const bool answered = co_await wait_for_answer();
      if (stale(gen) || closed_)
        co_return;
      if (answered) {
        LOG_DEBUG("answer received successfully");
      } else {
        LOG_DEBUG("timeout waiting for answer");
        awaiting_answer_ = false;
        // The lost offer must not hold back the next one: it is replaced, not waited for.
        publisher_offer_out_ = false;
      }
    }
    if (negotiation_queue_ == NegotiationQueue::retry_pending) {
      LOG_DEBUG("retrying negotiation");
      negotiation_queue_ = NegotiationQueue::running;
      continue;
    }
    LOG_DEBUG("negotiation completed");
    negotiation_queue_ = NegotiationQueue::idle;
    co_return;
  }
}

// True when the answer came (or had come: a notification nobody waited for is kept), false after the
// answer wait ran out.
asio::awaitable<bool> Room::wait_for_answer() {
  if (std::exchange(answer_permit_, false))
    co_return true;
  try {
    co_await asio::co_spawn(io_, clock().sleep_for(kAnswerWait),
                            asio::bind_cancellation_slot(answer_cancel_.slot(), asio::use_awaitable));
  } catch (const std::exception&) {
    // Woken by the answer handling, or by the end of the session.
  }
  co_return std::exchange(answer_permit_, false);
}

void Room::notify_answer() {
  answer_permit_ = true;
  answer_cancel_.emit(asio::cancellation_type::all);
}

void Room::reset_negotiation() {
  debouncing_ = false;
  debounce_cancel_.emit(asio::cancellation_type::all);
  negotiation_queue_ = NegotiationQueue::idle;
  awaiting_answer_ = false;
  answer_permit_ = false;
  answer_cancel_.emit(asio::cancellation_type::all);
  publisher_offer_out_ = false;
  publisher_again_ = false;
  offered_.clear();
}

// One offer at a time: a change while an offer is out is negotiated again when its answer comes.
Result<void> Room::send_offer() {
  if (publisher_offer_out_) {
    publisher_again_ = true;
    return {};
  }
  const auto peer = publisher();
  if (!peer)
    return {};
  auto offer = peer->create_offer();
  if (!offer)
    return std::unexpected(offer.error());
  std::optional<std::string> rewritten;
  {
    std::lock_guard lock(state_mutex_);
    rewritten = offer_with_start_bitrate(*offer, start_bitrate_);
  }
  std::string sdp = rewritten.value_or(*offer);
  auto set = peer->set_local_description(SdpType::offer, sdp);
  if (!set && rewritten) {
    LOG_WARN("Failed to parse munged SDP, falling back to original offer: {}", set.error().chain_text());
    rewritten.reset();
    sdp = *offer;
    set = peer->set_local_description(SdpType::offer, sdp);
  }
  if (!set)
    return std::unexpected(set.error());
  if (rewritten) {
    std::lock_guard lock(state_mutex_);
    start_bitrate_.applied = true;
  }
  publisher_offer_out_ = true;
  wire::SignalRequest request;
  auto* description = request.mutable_offer();
  description->set_type("offer");
  description->set_sdp(sdp);
  description->set_id(++offer_id_);
  {
    std::lock_guard lock(state_mutex_);
    // An offer that replaces an unanswered one carries its tracks again.
    offered_.clear();
    for (const auto& [sid, entry] : local_tracks_) {
      for (const auto& mid : entry.mids())
        (*description->mutable_mid_to_track_id())[mid] = entry.cid;
      offered_.push_back(entry);
    }
  }
  send(request);
  return {};
}

void Room::publisher_answer(const wire::SessionDescription& answer) {
  // The answer to an offer that was given up and replaced fits no offer of ours now.
  if (answer.id() != 0 && answer.id() != offer_id_) {
    LOG_DEBUG("ignoring the answer to a replaced offer ({}, now {})", answer.id(), offer_id_);
    return;
  }
  if (auto peer = publisher())
    peer->set_remote_description(SdpType::answer, answer.sdp());
  publisher_offer_out_ = false;
  for (const auto& entry : offered_)
    entry.release();
  offered_.clear();
  if (fast_publish_ && std::exchange(awaiting_answer_, false)) {
    LOG_DEBUG("answer received, notifying negotiation loop");
    notify_answer();
  }
  if (publisher_again_) {
    publisher_again_ = false;
    if (auto sent = send_offer(); !sent)
      LOG_ERROR("failed to negotiate the publisher: {}", sent.error().chain_text());
  }
}

}  // namespace brelk::mediaroom
