#pragma once

// Every event the back end sends the page, with the record it carries.

#include "base/records/page_event.h"

namespace brelk::commands {

using PageEvents = records::EventList<>;

}  // namespace brelk::commands
