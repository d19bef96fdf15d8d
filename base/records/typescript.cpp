#include "base/records/typescript.h"

#include <cctype>

namespace brelk::records {

bool TsModule::claim(std::string_view name, std::type_index owner) {
  const auto [at, added] = owners_.try_emplace(std::string(name), owner);
  if (!added && at->second != owner)
    conflicts_.push_back("two types are named " + std::string(name));
  return added;
}

void TsModule::declare(std::string_view name, std::string text) {
  texts_.insert_or_assign(std::string(name), std::move(text));
  order_.emplace_back(name);
}

std::string TsModule::text() const {
  std::string out;
  for (const std::string& name : order_) {
    out += out.empty() ? "" : "\n";
    out += texts_.at(name);
    out += "\n";
  }
  return out;
}

std::string ts_property(std::string_view key) {
  const auto identifier_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '$';
  };
  bool identifier = !key.empty() && std::isdigit(static_cast<unsigned char>(key.front())) == 0;
  for (char c : key)
    identifier = identifier && identifier_char(c);
  return identifier ? std::string(key) : ts_literal(key);
}

std::string ts_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "'";
}

std::string ts_grouped(const std::string& expression) {
  int depth = 0;
  for (char c : expression) {
    if (c == '(' || c == '[' || c == '<' || c == '{')
      ++depth;
    else if (c == ')' || c == ']' || c == '>' || c == '}')
      --depth;
    else if (c == '|' && depth == 0)
      return "(" + expression + ")";
  }
  return expression;
}

}  // namespace brelk::records
