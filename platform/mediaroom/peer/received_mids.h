#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace brelk::mediaroom {

// The media section of each received RTP stream, as its packets name it in the mid header extension.
// The engine knows a stream's section only from the SSRCs the remote description lists, and takes any
// other stream (a sender's simulcast layers list none) for one of the first section of the bundle.
class ReceivedMids {
 public:
  // The extension's id in the remote description; 0 when it maps none.
  void set_extension_id(int id);

  // Learns the section of the packet's stream from the first of its packets that names one.
  void observe(std::span<const std::uint8_t> packet);

  std::optional<std::string> mid_of(std::uint32_t ssrc) const;

 private:
  mutable std::mutex m_;
  int extension_id_ = 0;
  std::map<std::uint32_t, std::string> mids_;  // by SSRC
};

}  // namespace brelk::mediaroom
