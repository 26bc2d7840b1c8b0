// OpenCV's Haar cascade detector behind a plain interface (OpenCV's headers
// and the legacy library's cannot share a translation unit).
#ifndef BENCH_ZENDRIK_LEGACY_OPENCV_HAAR_PEER_H_
#define BENCH_ZENDRIK_LEGACY_OPENCV_HAAR_PEER_H_

#include <cstdint>
#include <memory>
#include <string>

class OpenCvHaarPeer {
 public:
  // Sets OpenCV to one thread (for the whole process).
  OpenCvHaarPeer();
  ~OpenCvHaarPeer();

  // Reads a cascade from the text of its XML file; false when OpenCV
  // refuses it.
  bool Load(const std::string& xmlA);
  // cv::CascadeClassifier::detectMultiScale on a gray image with the scale
  // factor, no neighbour grouping and no size limits; returns the number of
  // detections.
  int Detect(const uint8_t* pixelsA, int widthA, int heightA, double scaleFactorA);

 private:
  struct State;
  std::unique_ptr<State> stateE;
};

#endif  // BENCH_ZENDRIK_LEGACY_OPENCV_HAAR_PEER_H_
