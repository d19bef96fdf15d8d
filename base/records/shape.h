#pragma once

// Checks JSON against the declaration of what the record layer writes for a type. What the page
// receives is declared once as records (its TypeScript types come from them); the parts that are
// written by other means, a hand-made writer or a JSON tree, are held to the declaration here:
//
//   shape_problems<Snapshot>(value)  // "servers[2].name: expected string, found null", an undeclared key…
//
// and `ShapeCoverage` names the declared keys that a set of values never fills with anything but an
// empty value, the sign of a field no code writes.

#include <array>
#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/records/record.h"

namespace brelk::records {

// What one walk found: problems, and per declared key ("Record.key") whether it held a filled value.
struct ShapeWalk {
  std::vector<std::string> problems;
  std::map<std::string, bool> filled;

  void problem(const std::string& path, std::string_view text);
};

// A problem of the value itself rather than of something inside it.
bool mismatched_kind(const ShapeWalk& walk, const std::string& path);

// Not null, false, 0, "", [] or {}.
bool filled_value(const nlohmann::json& value);
// "expected <what>, found <the JSON type>".
std::string shape_mismatch(std::string_view expected, const nlohmann::json& found);
std::string shape_path(const std::string& path, std::string_view key);

template <class T, class = void>
struct Shape;

template <class T>
void walk_shape(const nlohmann::json& value, const std::string& path, ShapeWalk& walk) {
  Shape<T>::walk(value, path, walk);
}

template <>
struct Shape<bool> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_boolean())
      walk.problem(path, shape_mismatch("boolean", v));
  }
};

template <>
struct Shape<std::string> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_string())
      walk.problem(path, shape_mismatch("string", v));
  }
};

template <class T>
struct Shape<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if constexpr (std::is_floating_point_v<T>) {
      if (!v.is_number())
        walk.problem(path, shape_mismatch("number", v));
    } else if constexpr (std::is_unsigned_v<T>) {
      if (!v.is_number_unsigned())
        walk.problem(path, shape_mismatch("unsigned integer", v));
    } else if (!v.is_number_integer()) {
      walk.problem(path, shape_mismatch("integer", v));
    }
  }
};

template <>
struct Shape<nlohmann::json> {
  static void walk(const nlohmann::json&, const std::string&, ShapeWalk&) {}
};

template <class T>
struct Shape<std::optional<T>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_null())
      walk_shape<T>(v, path, walk);
  }
};

template <class T>
struct Shape<std::vector<T>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_array()) {
      walk.problem(path, shape_mismatch("array", v));
      return;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
      walk_shape<T>(v[i], path + "[" + std::to_string(i) + "]", walk);
  }
};

template <class T, std::size_t N>
struct Shape<std::array<T, N>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_array() || v.size() != N) {
      walk.problem(path, shape_mismatch("array of " + std::to_string(N), v));
      return;
    }
    for (std::size_t i = 0; i < N; ++i)
      walk_shape<T>(v[i], path + "[" + std::to_string(i) + "]", walk);
  }
};

template <class A, class B>
struct Shape<std::pair<A, B>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_array() || v.size() != 2) {
      walk.problem(path, shape_mismatch("array of 2", v));
      return;
    }
    walk_shape<A>(v[0], path + "[0]", walk);
    walk_shape<B>(v[1], path + "[1]", walk);
  }
};

template <class T, class Less>
struct Shape<std::map<std::string, T, Less>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_object()) {
      walk.problem(path, shape_mismatch("object", v));
      return;
    }
    for (const auto& [key, item] : v.items())
      walk_shape<T>(item, shape_path(path, key), walk);
  }
};

// Fits when one of the shapes fits; otherwise the problems of the closest one: a shape of the value's own
// kind before one it does not have at all.
template <class... T>
struct Shape<std::variant<T...>> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    std::optional<ShapeWalk> best;
    std::size_t best_distance = 0;
    bool fits = false;
    (
        [&] {
          if (fits)
            return;
          ShapeWalk trial;
          walk_shape<T>(v, path, trial);
          fits = trial.problems.empty();
          const std::size_t distance = trial.problems.size() + (mismatched_kind(trial, path) ? 1000 : 0);
          if (!best || distance < best_distance) {
            best = std::move(trial);
            best_distance = distance;
          }
        }(),
        ...);
    for (auto& problem : best->problems)
      walk.problems.push_back(std::move(problem));
    for (const auto& [key, filled] : best->filled)
      walk.filled[key] = walk.filled[key] || filled;
  }
};

template <NamedEnum E>
struct Shape<E> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_string()) {
      walk.problem(path, shape_mismatch("string", v));
      return;
    }
    for (std::string_view name : EnumNames<E>::names) {
      if (name == v.get_ref<const std::string&>())
        return;
    }
    walk.problem(path, "unknown value " + v.dump());
  }
};

template <Record Rec>
struct Shape<Rec> {
  static void walk(const nlohmann::json& v, const std::string& path, ShapeWalk& walk) {
    if (!v.is_object()) {
      walk.problem(path, shape_mismatch("object " + std::string(Rec::record_name), v));
      return;
    }
    std::set<std::string_view> declared;
    std::apply([&](const auto&... field) { (walk_field(v, path, walk, field, declared), ...); },
               Rec::fields());
    for (const auto& [key, item] : v.items()) {
      if (!declared.contains(key))
        walk.problem(shape_path(path, key), "not declared in " + std::string(Rec::record_name));
    }
  }

 private:
  template <class M, bool Omit>
  static void walk_field(const nlohmann::json& v, const std::string& path, ShapeWalk& walk,
                         const Field<Rec, M, Omit>& field, std::set<std::string_view>& declared) {
    declared.insert(field.key);
    const std::string name = std::string(Rec::record_name) + "." + std::string(field.key);
    bool& filled = walk.filled[name];
    const auto at = v.find(field.key);
    if (at == v.end()) {
      if (!Omit)
        walk.problem(shape_path(path, field.key), "missing");
      return;
    }
    filled = filled || filled_value(*at);
    walk_shape<M>(*at, shape_path(path, field.key), walk);
  }
};

// The problems of `value` against T's declaration; none when it fits.
template <class T>
std::vector<std::string> shape_problems(const nlohmann::json& value) {
  ShapeWalk walk;
  walk_shape<T>(value, "", walk);
  return std::move(walk.problems);
}

// Collects, over several values of one declared type, which of its keys were ever filled.
class ShapeCoverage {
 public:
  // Adds one value; returns its problems, as `shape_problems` does.
  template <class T>
  std::vector<std::string> add(const nlohmann::json& value) {
    ShapeWalk walk;
    walk_shape<T>(value, "", walk);
    for (const auto& [key, filled] : walk.filled)
      filled_[key] = filled_[key] || filled;
    return std::move(walk.problems);
  }

  // "Record.key" of each declared key that the values reached but never filled; keys of records no
  // value reached are not known and not named.
  std::vector<std::string> never_filled() const;

 private:
  std::map<std::string, bool> filled_;
};

}  // namespace brelk::records
