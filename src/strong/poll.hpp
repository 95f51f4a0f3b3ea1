#pragma once
// A stop request watched from inside the long loops of the strong search.
//
// The loops tell the poll how much work they have done (about one unit per
// leg read); every kWorkPerCheck units it asks check(), which reads the
// clocks and the stop flags. A stop thus acts within a small fraction of a
// second at any size, while the inner loops pay one addition per call and no
// clock read. A loop that sees a stop leaves at once with a valid planning
// (every move it applied was complete).

namespace uav::strong {

class Poll {
 public:
  static constexpr long kWorkPerCheck = 100000;

  Poll() = default;
  Poll(const Poll&) = delete;
  Poll& operator=(const Poll&) = delete;
  virtual ~Poll() = default;

  // True once the search must stop. The first call checks at once, so that a
  // stop already requested acts before any work.
  bool operator()(long work) {
    if (stopped_) return true;
    credit_ -= work;
    if (credit_ > 0) return false;
    credit_ = kWorkPerCheck;
    stopped_ = check();
    return stopped_;
  }

  bool stopped() const noexcept { return stopped_; }

 protected:
  virtual bool check() = 0;

 private:
  long credit_ = 0;
  bool stopped_ = false;
};

// A poll that also stops once `budget` units of work have been done (about
// one per leg read), for a bounded local search; `inner` still acts (its
// stop requests and limits, counted on the same work).
class BudgetPoll final : public Poll {
 public:
  BudgetPoll(Poll& inner, long budget) : inner_(inner), budget_(budget) {}

 protected:
  // The first check comes before any work: the inner poll is charged
  // kWorkPerCheck units at every later one.
  bool check() override {
    if (inner_(charged_)) return true;
    charged_ = kWorkPerCheck;
    const bool spent = budget_ <= 0;
    budget_ -= kWorkPerCheck;
    return spent;
  }

 private:
  Poll& inner_;
  long budget_;
  long charged_ = 0;
};

// For callers that run the moves without limits (tests, tools).
class NeverStop final : public Poll {
 protected:
  bool check() override { return false; }
};

}  // namespace uav::strong
