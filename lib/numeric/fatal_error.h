#pragma once
#include <exception>
#include <string>

namespace nongauss {

// A condition the toolkit cannot go on from: a refused allocation, a
// singular matrix, a decomposition that does not converge. The message is
// the toolkit's own ("gaussj: Singular Matrix-1", ...), kept as data.
class FatalError : public std::exception {
 public:
  explicit FatalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Throws FatalError(message). Every block held across the throw is held by
// an owner (numeric/arrays.h), which gives it back on the way out.
[[noreturn]] void fatal_error(const char* message);

}  // namespace nongauss
