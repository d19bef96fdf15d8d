#pragma once

#include <gst/gst.h>

namespace brelk::mediaroom {

// Stops every element of a bin set to NULL that is still running, however deeply it is nested.
//
// A bin's state change passes over elements whose state is locked, and webrtcbin keeps its SCTP
// elements locked until the DTLS connection is up; it then unlocks them and syncs them with their
// parent. When that happens while the pipeline is going to NULL, they start after the bin has passed
// them and stay running, with streaming tasks that wait for packets for good: releasing the pipeline
// then waits for those tasks forever.
void stop_elements_left_running(GstBin* stopped);

}  // namespace brelk::mediaroom
