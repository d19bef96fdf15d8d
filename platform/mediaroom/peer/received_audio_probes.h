#pragma once

#include <gst/gst.h>

#include "platform/mediaroom/peer/received_audio_tally.h"

// Where the engine's elements tell a received audio stream's tally what passes them. The tally must
// outlive the elements' pads (the owner keeps it as long as its pipeline).
namespace brelk::mediaroom {

// Packets into and out of the stream's jitter buffer, by sequence number.
void count_jitter_buffer(GstElement* jitter_buffer, ReceivedAudioTally& tally);

// The lost audio the decoder is told to cover: the gaps the depayloader makes of the jitter buffer's
// lost-packet notices.
void count_decoder_gaps(GstElement* decoder, ReceivedAudioTally& tally);

}  // namespace brelk::mediaroom
