#include "constraint/nosubtour.hpp"

#include "utils/failure.hpp"

namespace uav {

using namespace Gecode;
using Int::IntView;

namespace {
// Space memory refuses blocks of size 0.
int* alloc_ints(Space& home, int size) {
  return size > 0 ? home.alloc<int>(size) : nullptr;
}
void free_ints(Space& home, int* p, int size) {
  if (size > 0) home.free<int>(p, size);
}
}  // namespace

NoSubtour::NoSubtour(Home home, int n, int m, ViewArray<IntView>& x)
    : Propagator(home), council_(home), x_(x), n_(n), m_(m) {
  Space& space = home;
  start_ = alloc_ints(space, n_);
  end_ = alloc_ints(space, n_);
  pending_ = alloc_ints(space, n_ + m_);
  for (int t = 0; t < n_; ++t) start_[t] = end_[t] = t;
  // A variable bound before the post raises no event: its link is handled as
  // a pending wake-up instead of getting an advisor.
  for (int i = 0; i < n_ + m_; ++i) {
    IntView v = x_[next_idx(i)];
    if (v.assigned())
      pending_[nb_pending_++] = i;
    else
      (void)new (space) Watch(space, *this, council_, v, i);
  }
}

NoSubtour::NoSubtour(Space& home, NoSubtour& p) : Propagator(home, p), n_(p.n_), m_(p.m_) {
  council_.update(home, p.council_);
  x_.update(home, p.x_);
  start_ = alloc_ints(home, n_);
  end_ = alloc_ints(home, n_);
  pending_ = alloc_ints(home, n_ + m_);
  for (int t = 0; t < n_; ++t) {
    start_[t] = p.start_[t];
    end_[t] = p.end_[t];
  }
  nb_pending_ = p.nb_pending_;
  for (int k = 0; k < nb_pending_; ++k) pending_[k] = p.pending_[k];
}

ExecStatus NoSubtour::post(Home home, int n, int m, ViewArray<IntView>& x) {
  if (n + m == 0) return ES_OK;
  auto* p = new (home) NoSubtour(home, n, m, x);
  // Advisors alone never schedule a fresh propagator.
  if (p->nb_pending_ > 0) IntView::schedule(home, *p, Int::ME_INT_VAL);
  return ES_OK;
}

Propagator* NoSubtour::copy(Space& home) {
  return new (home) NoSubtour(home, *this);
}

PropCost NoSubtour::cost(const Space&, const ModEventDelta&) const {
  return PropCost::unary(PropCost::LO);
}

void NoSubtour::reschedule(Space& home) {
  if (nb_pending_ > 0) IntView::schedule(home, *this, Int::ME_INT_VAL);
}

ExecStatus NoSubtour::advise(Space& home, Advisor& a, const Delta& d) {
  if (IntView::modevent(d) != Int::ME_INT_VAL) return ES_FIX;
  Watch& w = static_cast<Watch&>(a);
  pending_[nb_pending_++] = w.id();
  return home.ES_NOFIX_DISPOSE(council_, w);
}

void NoSubtour::update_ppath(int x, int y) noexcept {
  if (x < n_) {
    const int e = get(end_, y);
    if (e < n_) start_[e] = get(start_, x);
  }
  if (y < n_) {
    const int s = get(start_, x);
    if (s < n_) end_[s] = get(end_, y);
  }
}

ExecStatus NoSubtour::update(Space& home, int i) {
  const int x = next_idx(i);
  const int y = x_[x].val();
  // The link end[y] -> start[x] would close the joined path into a cycle.
  if (x < n_ && y < n_ && end_[y] < n_) GECODE_ME_CHECK(x_[end_[y]].nq(home, start_[x]));
  update_ppath(x, y);
  return ES_OK;
}

ExecStatus NoSubtour::propagate(Space& home, const ModEventDelta&) {
  // A removal below runs advisors at once, which may push more wake-ups:
  // work until the stack is empty.
  while (nb_pending_ > 0) GECODE_ES_CHECK(update(home, pending_[--nb_pending_]));
  return council_.empty() ? home.ES_SUBSUMED(*this) : ES_FIX;
}

std::size_t NoSubtour::dispose(Space& home) {
  council_.dispose(home);
  free_ints(home, start_, n_);
  free_ints(home, end_, n_);
  free_ints(home, pending_, n_ + m_);
  (void)Propagator::dispose(home);
  return sizeof(*this);
}

void cstr(Home home, int n, int m, const IntVarArgs& vars) {
  if (n < 0 || m < 0 || vars.size() < n + 2 * m) index_out_of_bounds();
  GECODE_POST;
  ViewArray<IntView> x(home, vars);
  GECODE_ES_FAIL(NoSubtour::post(home, n, m, x));
}

}  // namespace uav
