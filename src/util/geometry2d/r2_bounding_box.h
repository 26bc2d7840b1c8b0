// The axis-aligned box that the planar geometry library and the face
// landmark utilities pass around. A default box has all four coordinates 0.
#ifndef UTIL_GEOMETRY2D_R2_BOUNDING_BOX_H_
#define UTIL_GEOMETRY2D_R2_BOUNDING_BOX_H_

// The low corner (x, y), then the high corner (x, y).
struct R2BoundingBox {
  double lo_x = 0;
  double lo_y = 0;
  double hi_x = 0;
  double hi_y = 0;
};

#endif  // UTIL_GEOMETRY2D_R2_BOUNDING_BOX_H_
