// OpenCV's pyramidal Lucas-Kanade point tracker behind a plain interface
// (OpenCV's headers and the legacy library's cannot share a translation
// unit).
#ifndef BENCH_ZENDRIK_LEGACY_OPENCV_FLOW_PEER_H_
#define BENCH_ZENDRIK_LEGACY_OPENCV_FLOW_PEER_H_

#include <cstdint>
#include <vector>

// OpenCV's operations from here on run on the calling thread alone.
void OpenCvFlowSingleThreaded();

// cv::calcOpticalFlowPyrLK (21 x 21 window, pyramid levels 0 to 2; the
// benchmark's texture aliases at level 3) of the points (x, y pairs) from
// the first gray image to the second, both widthA x heightA: foundA gets
// the positions in the second image; returns the number of points found.
int OpenCvTrackPoints(const uint8_t* firstA, const uint8_t* secondA, int widthA, int heightA,
                      const std::vector<float>& pointsA, std::vector<float>& foundA);

#endif  // BENCH_ZENDRIK_LEGACY_OPENCV_FLOW_PEER_H_
