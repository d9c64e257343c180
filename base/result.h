#pragma once

#include <optional>
#include <string>
#include <utility>

// The one way library code says that something failed: a Result holds either the value asked
// for or the problem in words, one line that names the thing and the reason ("journal.db: is a
// directory"). Programs decide what a problem means for their exit code; library code never
// does. Returned by value; reading Value() of a failed result, or Problem() of a good one, is a
// programming error (the value is default-constructed, the problem empty).
//
//   Result<Port> ParsePort(const std::string& text) {
//       if (text.empty()) return Fail("a port is missing");
//       return Port{...};
//   }

// A problem on its way into a Result of any type.
struct Failure {
    std::string problem;
};

inline Failure Fail(std::string problem) {
    return Failure{std::move(problem)};
}

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : problem_(std::move(failure.problem)) {}

    bool Ok() const { return value_.has_value(); }
    explicit operator bool() const { return Ok(); }

    T& Value() & { return *value_; }
    const T& Value() const& { return *value_; }
    T&& Value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    const std::string& Problem() const { return problem_; }
    // The same problem for a result of another type.
    Failure Forward() const { return Failure{problem_}; }

  private:
    std::optional<T> value_;
    std::string problem_;
};

// A result that carries no value: done, or the problem.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(Failure failure) : failed_(true), problem_(std::move(failure.problem)) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const std::string& Problem() const { return problem_; }
    Failure Forward() const { return Failure{problem_}; }

  private:
    bool failed_ = false;
    std::string problem_;
};

using Status = Result<void>;

inline Status Done() {
    return Status();
}
