#pragma once

#include <gst/gst.h>

namespace brelk::mediaroom {

// Sets a webrtcbin pipeline to NULL so that releasing it cannot wait for a streaming task forever.
//
// Two things can leave a task running after a plain state change, both when the pipeline stops while
// its data channels are coming up:
// - a bin's state change passes over elements whose state is locked, and webrtcbin keeps its SCTP
//   elements locked until the DTLS connection is up; unlocked and synced with their parent as the
//   pipeline goes down, they start after the bin has passed them and run on;
// - the SCTP decoder stops its streams' tasks before it stops decoding, so a packet that opens a new
//   stream in between starts a task nothing ends;
// - the SCTP encoder starts its output task again on a reconfigure or flush-stop event, even after it
//   stopped it on its way down, and that task then holds its pad until a packet comes.
// So no packet reaches an SCTP decoder and neither event an SCTP encoder once stopping begins, and
// whatever still runs afterwards is stopped on its own. The pipeline is not meant to start again.
void stop_pipeline(GstElement* pipeline);

}  // namespace brelk::mediaroom
