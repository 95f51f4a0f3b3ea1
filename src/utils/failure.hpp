#pragma once
// The system's failures. Each carries the name of the failure and, for most of
// them, a message; both are printed by the top-level handler as
//   Fatal error: exception Name("message")
// Nothing below the programs' main functions catches them.

#include <exception>
#include <optional>
#include <string>

namespace uav {

class Failure : public std::exception {
 public:
  Failure(std::string name, std::optional<std::string> message)
      : name_(std::move(name)), message_(std::move(message)), text_(describe(name_, message_)) {}

  const std::string& name() const noexcept { return name_; }
  const std::optional<std::string>& message() const noexcept { return message_; }
  // The text printed after "Fatal error: exception ".
  const std::string& text() const noexcept { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

  static std::string describe(const std::string& name, const std::optional<std::string>& message) {
    if (!message) return name;
    return name + "(\"" + *message + "\")";
  }

 private:
  std::string name_;
  std::optional<std::string> message_;
  std::string text_;
};

// A bad argument: "index out of bounds", "Random.int", "Array.make".
class InvalidArgument : public Failure {
 public:
  explicit InvalidArgument(std::string message) : Failure("Invalid_argument", std::move(message)) {}
};

// A general failure: "int_of_string", "tl".
class GeneralFailure : public Failure {
 public:
  explicit GeneralFailure(std::string message) : Failure("Failure", std::move(message)) {}
};

class NotFound : public Failure {
 public:
  NotFound() : Failure("Not_found", std::nullopt) {}
};

class OutOfMemory : public Failure {
 public:
  OutOfMemory() : Failure("Out_of_memory", std::nullopt) {}
};

// The drawing layer could not do its work, e.g. "Cannot open display :0".
class GraphicFailure : public Failure {
 public:
  explicit GraphicFailure(std::string message)
      : Failure("Graphics.Graphic_failure", std::move(message)) {}
};

// A system call failed, e.g. writing standard output: the system's text for
// the error, "No space left on device".
class SysError : public Failure {
 public:
  explicit SysError(std::string message) : Failure("Sys_error", std::move(message)) {}
};

[[noreturn]] inline void index_out_of_bounds() {
  throw InvalidArgument("index out of bounds");
}

// Bounds-checked read used at the boundaries of the modules; inner loops index
// directly once their indices are known to be valid.
template <class Container>
inline auto at(const Container& c, long long i) -> decltype(c[0]) {
  if (i < 0 || static_cast<unsigned long long>(i) >= c.size()) index_out_of_bounds();
  return c[static_cast<std::size_t>(i)];
}
template <class Container>
inline auto at(Container& c, long long i) -> decltype(c[0]) {
  if (i < 0 || static_cast<unsigned long long>(i) >= c.size()) index_out_of_bounds();
  return c[static_cast<std::size_t>(i)];
}

}  // namespace uav
