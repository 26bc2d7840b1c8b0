// A planar point or vector of two coordinates, x then y, for the geometry
// library: component access, sums, differences, scaling, dot and cross
// products and norms. Instantiated for double and for exact types such as
// ExactFloat.
#ifndef UTIL_MATH_VECTOR2_H_
#define UTIL_MATH_VECTOR2_H_

#include <cmath>
#include <ostream>

namespace util {
namespace math {
namespace internal_vector {

template <typename T>
class Vector2 {
 public:
  Vector2() : x_(), y_() {}
  Vector2(const T& x, const T& y) : x_(x), y_(y) {}

  const T& x() const { return x_; }
  const T& y() const { return y_; }
  void set_x(const T& x) { x_ = x; }
  void set_y(const T& y) { y_ = y; }

  // Each coordinate converted to U.
  template <typename U>
  Vector2<U> Cast() const {
    return Vector2<U>(U(x_), U(y_));
  }

  Vector2 operator+(const Vector2& b) const { return Vector2(x_ + b.x_, y_ + b.y_); }
  Vector2 operator-(const Vector2& b) const { return Vector2(x_ - b.x_, y_ - b.y_); }
  Vector2 operator-() const { return Vector2(-x_, -y_); }
  Vector2 operator*(const T& k) const { return Vector2(x_ * k, y_ * k); }
  Vector2 operator/(const T& k) const { return Vector2(x_ / k, y_ / k); }
  Vector2& operator+=(const Vector2& b) { return *this = *this + b; }
  Vector2& operator-=(const Vector2& b) { return *this = *this - b; }

  T DotProd(const Vector2& b) const { return x_ * b.x_ + y_ * b.y_; }
  // x * b.y - y * b.x: positive when b lies counter-clockwise of this.
  T CrossProd(const Vector2& b) const { return x_ * b.y_ - y_ * b.x_; }
  T Norm2() const { return x_ * x_ + y_ * y_; }
  T Norm() const { return std::sqrt(Norm2()); }

  // Both coordinates compare equal (a NaN never does).
  bool operator==(const Vector2& b) const { return x_ == b.x_ && y_ == b.y_; }
  bool operator!=(const Vector2& b) const { return !(*this == b); }

 private:
  T x_;
  T y_;
};

template <typename T>
Vector2<T> operator*(const T& k, const Vector2<T>& v) {
  return v * k;
}

// "[x, y]" with the stream's number formatting.
template <typename T>
std::ostream& operator<<(std::ostream& os, const Vector2<T>& v) {
  return os << "[" << v.x() << ", " << v.y() << "]";
}

}  // namespace internal_vector
}  // namespace math
}  // namespace util

using util::math::internal_vector::Vector2;

#endif  // UTIL_MATH_VECTOR2_H_
