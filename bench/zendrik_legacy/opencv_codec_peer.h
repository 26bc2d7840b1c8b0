// OpenCV's picture file reading and writing (cv::imread, cv::imwrite) behind
// a plain interface, for the legacy picture file benchmark: OpenCV's headers
// and the legacy library's cannot share a translation unit.
#ifndef BENCH_ZENDRIK_LEGACY_OPENCV_CODEC_PEER_H_
#define BENCH_ZENDRIK_LEGACY_OPENCV_CODEC_PEER_H_

#include <cstdint>
#include <memory>
#include <string>

class OpenCvCodecPeer {
 public:
  OpenCvCodecPeer();
  ~OpenCvCodecPeer();

  // OpenCV's operations from here on run on the calling thread alone.
  void SingleThreaded();
  // Writes the 8-bit BGR pixels (3 bytes a pixel, rows back to back) to the
  // file, whose extension chooses the format; TIFF files without
  // compression. False when OpenCV fails.
  bool Write(const std::string& fileA, const uint8_t* bgrA, int widthA, int heightA);
  // Reads the file as 8-bit BGR; false when OpenCV fails.
  bool Read(const std::string& fileA);

 private:
  struct Mats;
  std::unique_ptr<Mats> matsE;
};

#endif  // BENCH_ZENDRIK_LEGACY_OPENCV_CODEC_PEER_H_
