#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/snapshot/account_source.h"

namespace brelk::snapshot {

// `assemble(joined, values)` over every joined room's `per_room(source, room_id, failed, within)` (a shared
// value that stays the same object while what it is made of stays, as kept readings are), kept by the
// source while no room's value changes and `within` stays (see `AccountSource::assembled`).
template <auto per_room, auto assemble>
auto kept_assembly(AccountSource& source, const std::string& within = {}) {
  using Value =
      typename decltype(per_room(source, std::string(), std::declval<bool&>(), within))::element_type;
  using Made = decltype(assemble(std::vector<std::string>(), std::vector<std::shared_ptr<const Value>>()));
  auto made = source.assembled(
      &rooms::reading_tag<assemble>, within,
      [&source, &within](const std::string& room_id, bool& failed) -> std::shared_ptr<const void> {
        return per_room(source, room_id, failed, within);
      },
      [](const std::vector<std::string>& joined,
         const AccountSource::Values& values) -> std::shared_ptr<const void> {
        std::vector<std::shared_ptr<const Value>> typed;
        typed.reserve(values.size());
        for (const auto& value : values) {
          typed.push_back(std::static_pointer_cast<const Value>(value));
        }
        return std::make_shared<const Made>(assemble(joined, typed));
      });
  return std::static_pointer_cast<const Made>(std::move(made));
}

}  // namespace brelk::snapshot
