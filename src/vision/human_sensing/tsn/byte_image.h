// ByteImage: the 8-bit gray image of the staged detector, the SSD-backed
// detector and the tracker, with the resampling operations they need.
//
// A ByteImage is a view over tightly packed rows (the row stride is the
// width) that it does not own; ResizableByteImage owns its pixels and grows
// them on demand. Scaling and warping are deterministic integer arithmetic in
// 16.16 fixed point; large reductions are first done by exact 2 x 2 halving,
// so that a bilinear step never spans more than about two source pixels.
//
// Every image carries a power p: ToFloat and FromFloat scale sample values by
// 2^p. Each operation copies the power of its source to its destination
// (CreateImagePyramid excepted).
//
// Operations that can refuse their arguments return false and leave the
// destination as it was. Destinations are resized through the virtual
// Resize: a plain view cannot grow beyond the pixels it was given (a fatal
// check), so destinations are normally ResizableByteImages. Unless an
// operation says otherwise, its destination and scratch images must be
// images other than its source.
#ifndef VISION_HUMAN_SENSING_TSN_BYTE_IMAGE_H_
#define VISION_HUMAN_SENSING_TSN_BYTE_IMAGE_H_

#include <cstdint>
#include <vector>

namespace human_sensing {
namespace tsn {

// Maps a source point (x, y) to (a x + b y + tx, c x + d y + ty).
struct AffineTransform2D {
  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;
};

class ByteImage {
 public:
  // Empty: no size, no pixels.
  ByteImage() = default;
  // A view of width x height caller pixels, rows packed; the memory must
  // outlive the image. Power 0.
  ByteImage(int width, int height, uint8_t* pixels);
  ByteImage(const ByteImage&) = delete;
  ByteImage& operator=(const ByteImage&) = delete;
  virtual ~ByteImage() = default;

  // Sets the size; the pixels are not touched. A view cannot grow: more than
  // DataSize() pixels stops the process ("width * height <= data_size_").
  virtual void Resize(int width, int height);

  // A new heap image over caller pixels with rows `stride` bytes apart,
  // owned by the caller: a view when the rows are packed (stride = width),
  // else a ResizableByteImage with a packed copy. Null for negative sizes or
  // a stride below the width.
  static ByteImage* CreateImage(const uint8_t* pixels, int width, int height,
                                int stride);

  int Width() const { return width_; }
  int Height() const { return height_; }
  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  // Pixel capacity of the memory behind Data().
  int DataSize() const { return data_size_; }
  int Power() const { return power_; }
  void SetPower(int power) { power_ = power; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Copies the w x h rectangle at (x, y) into `dst` (resized, power copied).
  // False when the rectangle is not inside the image.
  bool Crop(int x, int y, int w, int h, ByteImage* dst) const;

  // Halves the image in place (2 x 2 means, rounded); an odd last row or
  // column is dropped.
  void DownscaleBy2();

  // The w x h window at (x, y), row by row, as (pixel - 128) x 2^power.
  // False when the window is not inside the image.
  bool ToFloat(int x, int y, int w, int h, float* out) const;
  // Writes the window from `in`: pixel = value x 2^-power + 128, rounded to
  // nearest (ties to even) and clamped to 0..255 (NaN gives 0). False when
  // the window is not inside the image.
  bool FromFloat(int x, int y, int w, int h, const float* in);
  // The window as pixel - 128 (no power factor). False when the window is
  // not inside the image.
  bool ToInt16(int x, int y, int w, int h, int16_t* out) const;

  // Edge-replicating crop: dst (w x h) samples the source at coordinates
  // clamped to its edges; an empty source gives black. False for a negative
  // size.
  static bool Crop(const ByteImage& src, int x, int y, int w, int h,
                   ByteImage* dst);

  // dst = src halved (width >> 1, height >> 1). dst may be src.
  static void DownscaleBy2(const ByteImage& src, ByteImage* dst);

  // dst = src shrunk by `scale` (a scale below 1 enlarges), of size
  // ((width >> h) << 16) / q x ((height >> h) << 16) / q, where q is the
  // scale in 16.16 fixed point and h the number of exact halvings done first
  // (while q > 1.75 and the source stays at least 2 pixels high and wide).
  // `scratch` (may be null, may be dst) holds the halved source; dst may be
  // src. An empty
  // source gives an empty dst. False for a scale that is not a finite number
  // of at least 1/65536, or an output of more than 2^31 - 1 pixels.
  static bool Scale(const ByteImage& src, float scale, ByteImage* dst,
                    ByteImage* scratch);

  // dst = the rectangle (x, y, w, h) of src shrunk by `scale`, of size
  // lrint(w / scale) x lrint(h / scale) unless the rectangle lies inside the
  // source (then the size Scale gives). Parts outside the source are filled
  // by edge replication; a rectangle entirely outside gives black. `scratch`
  // may be null. False for a bad scale (as Scale), a negative size or an
  // output of more than 2^31 - 1 pixels.
  static bool CropAndScale(const ByteImage& src, int x, int y, int w, int h,
                           float scale, ByteImage* dst, ByteImage* scratch);

  // dst (width x height) sampled bilinearly from src through the inverse of
  // `t`; points outside the source take the nearest edge. A singular
  // transform or an empty source gives an empty dst (0 x 0). `scratch` may
  // be null; dst may be src. False for a negative size, an output of more
  // than 2^31 - 1 pixels, or a transform whose inverse moves farther than
  // 2^24 pixels per output pixel.
  static bool Warp(const ByteImage& src, const AffineTransform2D& t, int width,
                   int height, ByteImage* dst, ByteImage* scratch);

  // dst (nx x width, ny x height): each source row written nx times side by
  // side, the whole repeated ny times down. False for negative counts or an
  // output of more than 2^31 - 1 pixels.
  static bool Dup(const ByteImage& src, int nx, int ny, ByteImage* dst);

  // out[0] = &src; out[i] (0 < i < levels) is a new ResizableByteImage,
  // owned by the caller, made by halving out[i - 1]. `levels` below 1 gives
  // an empty list.
  static void CreateImagePyramid(const ByteImage& src, int levels,
                                 std::vector<const ByteImage*>* out);

 protected:
  void SetView(uint8_t* data, int data_size) {
    data_ = data;
    data_size_ = data_size;
  }
  void SetSize(int width, int height) {
    width_ = width;
    height_ = height;
  }

 private:
  int power_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint8_t* data_ = nullptr;
  int data_size_ = 0;
};

// A ByteImage that owns its pixels. Resize grows the buffer to exactly the
// pixels needed when it is too small (the contents are then lost) and never
// shrinks it.
class ResizableByteImage : public ByteImage {
 public:
  ResizableByteImage() = default;
  // A packed copy of caller pixels (rows `stride` bytes apart); empty when
  // Init refuses them.
  ResizableByteImage(int width, int height, const uint8_t* pixels);
  ResizableByteImage(int width, int height, const uint8_t* pixels, int stride);
  ~ResizableByteImage() override;

  // Stops the process for negative sizes or more than 2^31 - 1 pixels.
  void Resize(int width, int height) override;

  // Resizes to width x height and copies the pixels, rows `stride` bytes
  // apart. False, with nothing changed, for negative sizes, a stride below
  // the width or more than 2^31 - 1 pixels.
  bool Init(int width, int height, const uint8_t* pixels, int stride);
};

}  // namespace tsn
}  // namespace human_sensing

#endif  // VISION_HUMAN_SENSING_TSN_BYTE_IMAGE_H_
