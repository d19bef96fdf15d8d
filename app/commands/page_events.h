#pragma once

// Every event the back end sends the page, with the record it carries.

#include "base/records/page_event.h"
#include "core/snapshot/page_snapshot.h"

namespace brelk::commands {

// The snapshot, whole as the publisher sends it; the page merges any part of it by key.
struct UpdateEvent {
  static constexpr std::string_view name = "brelk://update";
  using payload = snapshot::page::SnapshotUpdate;
};

using PageEvents = records::EventList<UpdateEvent>;

}  // namespace brelk::commands
