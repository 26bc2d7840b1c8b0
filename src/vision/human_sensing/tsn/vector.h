// Plain 2-D and 3-D points of the staged detector and the tracker.
#ifndef VISION_HUMAN_SENSING_TSN_VECTOR_H_
#define VISION_HUMAN_SENSING_TSN_VECTOR_H_

namespace human_sensing {
namespace tsn {

template <typename T>
struct Vector2D {
  T x = 0;
  T y = 0;
};

template <typename T>
struct Vector3D {
  T x = 0;
  T y = 0;
  T z = 0;
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_VECTOR_H_
