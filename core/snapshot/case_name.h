#pragma once

#include <algorithm>
#include <cctype>
#include <string>

namespace brelk::snapshot::testing {

// The name of a table's test case from its `what`: the words joined by underscores, keeping only what a
// test's name may hold.
struct CaseName {
  template <class ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    std::string name = info.param.what;
    std::ranges::replace(name, ' ', '_');
    std::erase_if(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_'; });
    return name;
  }
};

}  // namespace brelk::snapshot::testing
