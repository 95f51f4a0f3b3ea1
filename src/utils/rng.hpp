#pragma once
// The one pseudo-random generator of a program. It is a 32-bit Mersenne
// Twister in its standard default state, never reseeded, and the two draws are
// defined here bit for bit so that runs repeat on every platform and compiler
// (the standard distributions differ between libraries).

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "utils/failure.hpp"

namespace uav {

class Rng {
 public:
  Rng() = default;           // std::mt19937's default state (seed 5489)
  Rng(const Rng&) = delete;  // draws must come from the one generator
  Rng& operator=(const Rng&) = delete;

  // Uniform int in [0, n). Fails with Invalid_argument("Random.int") if n <= 0.
  int int_below(int n) {
    if (n <= 0) throw InvalidArgument("Random.int");
    const std::uint64_t range = static_cast<std::uint64_t>(n);
    const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % range);
    std::uint64_t r;
    do {
      r = engine_();
    } while (r >= limit);
    return static_cast<int>(r % range);
  }

  // Uniform double in [0, 1) with 53 random bits.
  double unit() {
    const std::uint32_t a = static_cast<std::uint32_t>(engine_()) >> 5;
    const std::uint32_t b = static_cast<std::uint32_t>(engine_()) >> 6;
    return (a * 67108864.0 + b) / 9007199254740992.0;
  }

  // The engine's whole state as text (std::mt19937's standard text form), so
  // that a run can be continued from where another one stood.
  std::string state() const {
    std::ostringstream out;
    out << engine_;
    return out.str();
  }
  // Sets the state from state()'s text; false (and the state unchanged) when
  // the text is not one.
  bool restore(const std::string& text) {
    std::istringstream in(text);
    std::mt19937 engine;
    in >> engine;
    if (in.fail() || !(in >> std::ws).eof()) return false;
    engine_ = engine;
    return true;
  }

  // Raw 32-bit output; for tests of the engine itself.
  std::uint32_t next_raw() { return static_cast<std::uint32_t>(engine_()); }

 private:
  std::mt19937 engine_;
};

}  // namespace uav
