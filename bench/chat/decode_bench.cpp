// Decodes 10,000 fetched room events (texts, replies, edits, reactions, files, undecryptable ones) into
// message records and prints the time per decode, with the time to read the same events from their JSON
// text measured in the same run as the reference.
// Usage: brelk_chat_decode_bench [events] [rounds]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/chat/fetched_events.h"

namespace {

using nlohmann::json;

// Builds the event from its index alone, so every run measures the same input. Senders repeat
// after 40 events and timestamps rise by one millisecond per index.
json make_event(int i) {
  const std::string id = "$e" + std::to_string(i);
  const std::string sender = "@user" + std::to_string(i % 40) + ":bench.local";
  json event = {{"event_id", id}, {"sender", sender}, {"origin_server_ts", 1'700'000'000'000 + i}};
  // Of each ten events one is a reaction, one an edit, one an image, one encrypted, one a reply
  // and five are plain texts. The relations stay within the ten: the reaction 0 points at the edit
  // 1, the edit 1 at the reply 4, and the reply 4 at the encrypted event 3.
  switch (i % 10) {
    case 0:
      event["type"] = "m.reaction";
      event["content"] = {
          {"m.relates_to",
           {{"rel_type", "m.annotation"}, {"event_id", "$e" + std::to_string(i + 1)}, {"key", "👍"}}}};
      break;
    case 1:
      event["type"] = "m.room.message";
      event["content"] = {
          {"msgtype", "m.text"},
          {"body", "* fixed"},
          {"m.new_content", {{"msgtype", "m.text"}, {"body", "fixed"}}},
          {"m.relates_to", {{"rel_type", "m.replace"}, {"event_id", "$e" + std::to_string(i + 3)}}}};
      break;
    case 2:
      event["type"] = "m.room.message";
      event["content"] = {{"msgtype", "m.image"},
                          {"body", "photo.jpg"},
                          {"filename", "photo.jpg"},
                          {"info", {{"size", 123456}, {"mimetype", "image/jpeg"}, {"w", 800}, {"h", 600}}}};
      break;
    case 3:
      event["type"] = "m.room.encrypted";
      event["content"] = {{"algorithm", "m.megolm.v1.aes-sha2"}, {"ciphertext", "AAAA"}};
      break;
    case 4:
      event["type"] = "m.room.message";
      event["content"] = {
          {"msgtype", "m.text"},
          {"body", "> <@a:x> quoted\n\nthe answer to it"},
          {"m.relates_to", {{"m.in_reply_to", {{"event_id", "$e" + std::to_string(i - 1)}}}}}};
      break;
    default:
      event["type"] = "m.room.message";
      event["content"] = {{"msgtype", "m.text"},
                          {"body", "a message of ordinary length number " + std::to_string(i)},
                          {"m.mentions", {{"user_ids", json::array()}}}};
  }
  return event;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 10'000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
  std::vector<json> events;
  std::vector<std::string> texts;
  // Counts down, so the events come newest first and a reply is met before the event it answers.
  for (int i = count - 1; i >= 0; --i) {
    events.push_back(make_event(i));
    // The JSON text is made once, before the timing starts, so writing it counts in neither
    // figure.
    texts.push_back(events.back().dump());
  }
  double decode_ms = 0;
  double parse_ms = 0;
  std::size_t records = 0;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    // Parsed afresh each round, which gives the reference time and the decoder's input from the
    // same work. The space is reserved up front so that growing the vector moves no elements while
    // the clock runs.
    std::vector<json> parsed;
    parsed.reserve(texts.size());
    for (const auto& text : texts) {
      parsed.push_back(json::parse(text));
    }
    parse_ms += ms_since(start);
    // The clock restarts here so that parsing stays out of the decode time. Both vectors of
    // results are freed after the second reading, outside either measurement.
    start = std::chrono::steady_clock::now();
    auto batch = brelk::chat::events_to_batch(parsed);
    decode_ms += ms_since(start);
    records = batch.messages.size();
  }
  // Both times are averages over the rounds, while the ratio divides the totals, in which the
  // number of rounds cancels out. The record count is that of the last round.
  std::printf(
      "decode %d events into %zu records: %.2f ms per decode; reading their JSON text: %.2f ms (ratio "
      "%.2f)\n",
      count, records, decode_ms / rounds, parse_ms / rounds, decode_ms / parse_ms);
  return 0;
}
