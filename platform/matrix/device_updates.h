#pragma once

#include <memory>

#include "base/runtime/broadcast.h"

namespace brelk::matrix {

// What one processed keys query answer brought (defined with the encryption); its readers need not see
// the crypto library behind it.
struct DeviceListUpdate;
using DeviceUpdateReceiver = rt::BroadcastReceiver<std::shared_ptr<const DeviceListUpdate>>;

}  // namespace brelk::matrix
