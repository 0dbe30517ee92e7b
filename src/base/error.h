// The error value that fallible operations return: a message and, when it
// wraps a lower-level failure (an operating-system error, say), the causes
// from the outermost to the innermost. Only main prints errors.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct Error {
  std::string message;
  std::vector<std::string> causes;
};

// A value or an error.
template <class T>
struct Result {
  std::optional<T> value;
  Error error;

  static Result ok(T v) { return Result{std::move(v), {}}; }
  static Result fail(Error e) { return Result{std::nullopt, std::move(e)}; }
  bool is_ok() const { return value.has_value(); }
};

}  // namespace velmora
