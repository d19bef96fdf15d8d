#pragma once

// Every event the back end sends the page, with the record it carries.

#include "app/shell/smoke/smoke_event.h"
#include "base/records/audio_events.h"
#include "base/records/link_events.h"
#include "base/records/notice.h"
#include "base/records/page_event.h"
#include "base/records/session_events.h"
#include "base/records/update_events.h"
#include "base/records/voice_events.h"
#include "core/snapshot/page_snapshot.h"

namespace brelk::commands {

// The snapshot, whole as the publisher sends it; the page merges any part of it by key.
struct UpdateEvent {
  static constexpr std::string_view name = "brelk://update";
  using payload = snapshot::page::SnapshotUpdate;
};

using PageEvents =
    records::EventList<UpdateEvent, records::NoticeEvent, records::SessionEndedEvent, records::PrefsEvent,
                       records::OpenRoomEvent, records::ProgressEvent, records::VerifyEvent,
                       records::ReadyEvent, records::JoinLinkEvent, records::LinkJoinedEvent,
                       records::VoicePhaseEvent, records::SoundEvent, records::HotkeyEvent,
                       records::MicLevelEvent, records::MicRecordEvent, records::VoiceTestEvent,
                       records::SplashEvent, records::UpdateProgressEvent,
                       app::SmokeEvent>;  // the window smoke fixture's page

}  // namespace brelk::commands
