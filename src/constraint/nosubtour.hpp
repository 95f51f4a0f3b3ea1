#pragma once
// The no-subtour constraint of the routing model: the tasks must not close a
// cycle among themselves.
//
// vars holds one successor variable per node (at least n + 2m of them):
// vars[x] = y links node x to node y. Nodes below n are tasks, every other
// node is a terminal. The constraint watches n + m variables, one per wake-up
// identifier i (next_idx): the tasks' vars[0..n-1] and vars[n+m..n+2m-1].
// Each time a watched task variable is bound to another task, the two partial
// paths are joined in two tables (start of the path ending at a task, end of
// the path starting at a task) and the one link that would close the joined
// path into a cycle is removed.
//
// The model must post `distinct` on the successors beside it: the tables
// describe paths only when no node has two predecessors.

#include <cstddef>
#include <gecode/int.hh>
#include <span>

namespace uav {

// Posts the constraint (named "vrp") on n tasks and m machines. Fails with
// Invalid_argument("index out of bounds") for a negative n or m, or fewer
// than n + 2m variables.
void cstr(Gecode::Home home, int n, int m, const Gecode::IntVarArgs& vars);

// The propagator behind cstr. Its wake-ups come from one advisor per watched
// variable, on instantiation only; an advisor records the identifier on a
// pending stack and propagate() works through the stack, so each wake-up costs
// a fixed amount of work whatever the path lengths. The tables live in space
// memory: a clone carries them, and backtracking to a clone restores them.
class NoSubtour : public Gecode::Propagator {
 public:
  static constexpr const char* kName = "vrp";
  const char* name() const noexcept { return kName; }

  // Wake-up identifier -> node whose successor it watches.
  int next_idx(int i) const noexcept { return i < n_ ? i : i + m_; }
  // table[x] for a task, x itself for a terminal (its own path end).
  int get(const int* table, int x) const noexcept { return x < n_ ? table[x] : x; }
  // Joins the partial path ending at x with the one starting at y.
  void update_ppath(int x, int y) noexcept;

  // start[l] = f and end[f] = l for every partial path f -> ... -> l (the
  // entries of tasks inside a path are stale).
  std::span<const int> start_table() const noexcept {
    return {start_, static_cast<std::size_t>(n_)};
  }
  std::span<const int> end_table() const noexcept { return {end_, static_cast<std::size_t>(n_)}; }
  int nb_tasks() const noexcept { return n_; }
  int nb_machines() const noexcept { return m_; }

  static Gecode::ExecStatus post(Gecode::Home home, int n, int m,
                                 Gecode::ViewArray<Gecode::Int::IntView>& x);

  Gecode::Propagator* copy(Gecode::Space& home) override;
  Gecode::PropCost cost(const Gecode::Space& home, const Gecode::ModEventDelta& med) const override;
  void reschedule(Gecode::Space& home) override;
  Gecode::ExecStatus advise(Gecode::Space& home, Gecode::Advisor& a,
                            const Gecode::Delta& d) override;
  Gecode::ExecStatus propagate(Gecode::Space& home, const Gecode::ModEventDelta& med) override;
  std::size_t dispose(Gecode::Space& home) override;

 private:
  class Watch : public Gecode::ViewAdvisor<Gecode::Int::IntView> {
   public:
    Watch(Gecode::Space& home, Gecode::Propagator& p, Gecode::Council<Watch>& c,
          Gecode::Int::IntView v, int id)
        : ViewAdvisor<Gecode::Int::IntView>(home, p, c, v), id_(id) {}
    Watch(Gecode::Space& home, Watch& a) : ViewAdvisor<Gecode::Int::IntView>(home, a), id_(a.id_) {}
    int id() const noexcept { return id_; }

   private:
    int id_;
  };

  NoSubtour(Gecode::Home home, int n, int m, Gecode::ViewArray<Gecode::Int::IntView>& x);
  NoSubtour(Gecode::Space& home, NoSubtour& p);

  // The wake-up for identifier i, whose watched variable is bound.
  Gecode::ExecStatus update(Gecode::Space& home, int i);

  Gecode::Council<Watch> council_;
  Gecode::ViewArray<Gecode::Int::IntView> x_;  // every successor variable
  int n_;
  int m_;
  int* start_;    // n entries
  int* end_;      // n entries
  int* pending_;  // identifiers bound but not yet handled; n + m entries
  int nb_pending_ = 0;
};

}  // namespace uav
