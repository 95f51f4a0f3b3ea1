#pragma once
// A table of rows x cols values in one flat row-major array.

#include <cassert>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

namespace uav {

// Rows and columns are ints, as everywhere else in the planner; an index is checked by assert,
// so that debug builds catch a stray index and release builds pay nothing in the inner loops.
// Sizes are checked where the data enters (by the caller), not here.
template <class T>
class Matrix {
  static_assert(!std::is_same_v<T, bool>, "std::vector<bool> has no spans of rows: use char");

 public:
  Matrix() = default;
  Matrix(int rows, int cols, const T& value = T())
      : rows_(rows), cols_(cols), data_(checked_size(rows, cols), value) {}

  [[nodiscard]] int rows() const { return rows_; }
  [[nodiscard]] int cols() const { return cols_; }
  [[nodiscard]] bool empty() const { return data_.empty(); }

  T& operator()(int r, int c) { return data_[index(r, c)]; }
  const T& operator()(int r, int c) const { return data_[index(r, c)]; }

  std::span<T> row(int r) { return {data_.data() + index(r, 0), static_cast<std::size_t>(cols_)}; }
  std::span<const T> row(int r) const {
    return {data_.data() + index(r, 0), static_cast<std::size_t>(cols_)};
  }

  // Every value, row after row.
  std::span<T> flat() { return data_; }
  std::span<const T> flat() const { return data_; }

  void fill(const T& value) { data_.assign(data_.size(), value); }
  // Reshapes to rows x cols, every value `value`, in the storage it has
  // when that is large enough: tables rebuilt again and again allocate once.
  void assign(int rows, int cols, const T& value) {
    data_.assign(checked_size(rows, cols), value);
    rows_ = rows;
    cols_ = cols;
  }

  friend bool operator==(const Matrix&, const Matrix&) = default;

 private:
  static std::size_t checked_size(int rows, int cols) {
    assert(rows >= 0 && cols >= 0);
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  }
  [[nodiscard]] std::size_t index(int r, int c) const {
    // row(r) of a table without columns points at its end; every other index is inside.
    assert(r >= 0 && r < rows_ && c >= 0 && (c < cols_ || (c == 0 && cols_ == 0)));
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
           static_cast<std::size_t>(c);
  }

  int rows_ = 0;
  int cols_ = 0;
  std::vector<T> data_;
};

}  // namespace uav
