// The EXIF orientation tag of a JPEG file: how the stored pixels are turned
// or mirrored against the upright picture (1 upright, 3 turned by 180
// degrees, 6 to be turned clockwise by 90 degrees, 8 counter-clockwise; 2,
// 4, 5 and 7 the same mirrored), as cameras write it into the APP1 "Exif"
// segment before the image data.
//
// The bytes come from outside: every offset and count is checked against
// the data before it is read.
#ifndef IMAGE_WIMAGE_EXIF_ORIENTATION_H_
#define IMAGE_WIMAGE_EXIF_ORIENTATION_H_

#include "absl/strings/string_view.h"

namespace image_wimage {

// The orientation (1 to 8) that the first IFD of the file's EXIF segment
// gives; 0 when `data` is not a JPEG file, has no EXIF segment before its
// image data, or the segment holds no valid orientation.
int JpegExifOrientation(absl::string_view data);

}  // namespace image_wimage

#endif  // IMAGE_WIMAGE_EXIF_ORIENTATION_H_
