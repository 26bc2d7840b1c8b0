// Lossless transforms and merging, checked by decoding with libjpeg: the
// output's pixels must be the source's pixels moved as the operation says.
// Chroma is upsampled by replication here, so that every decoded pixel
// depends on its own blocks only.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "util/jpeg/jpeg_mem.h"
#include "util/jpeg/jpeg_support.h"
#include "util/jpeg/testing/libjpeg_file.h"

namespace jpeg_transform_test {

using Bytes = std::vector<unsigned char>;

// Decoded pixels, row-major with `channels` interleaved samples per pixel; at() indexes (y * width
// + x) * channels + c in size_t, so with width 4 and 3 channels, at(2, 1, 0) reads element 18.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 0;
  Bytes pixels;
  unsigned char at(int x, int y, int c) const {
    return pixels[(static_cast<size_t>(y) * width + x) * channels + c];
  }
};

// A busy pattern, so that every block has many non-zero coefficients.
Bytes Pattern(int width, int height, int channels, int seed) {
  // Each sample is (3x² + 7y + xy + 50c + seed) mod 256: the squared term varies non-linearly
  // across a row, so blocks carry high frequencies, 50c keeps channels apart and `seed` makes the
  // two sides of a merge differ.
  Bytes pixels(static_cast<size_t>(width) * height * channels);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < channels; ++c) {
        pixels[(static_cast<size_t>(y) * width + x) * channels + c] =
            static_cast<unsigned char>((x * x * 3 + y * 7 + x * y + c * 50 + seed) % 256);
      }
    }
  }
  return pixels;
}

// Gray for one channel, RGB otherwise; `subsample` selects the chroma sampling whose iMCUs are 16
// pixels. A failed Compress is recorded by EXPECT_TRUE and the test goes on with whatever `out`
// holds.
std::string Encode(int width, int height, int channels, bool subsample,
                   int quality = 90, int seed = 0) {
  std::string out;
  const Bytes pixels = Pattern(width, height, channels, seed);
  EXPECT_TRUE(JPEGMem::Compress(
      pixels.data(), width, height,
      channels == 1 ? JPEGMem::FORMAT_GRAYSCALE : JPEGMem::FORMAT_RGB, quality,
      false, subsample, absl::string_view(), &out));
  return out;
}

// Uncompress at scale 1 into `channels` output components; its buffer is copied into `pixels` and
// freed with delete[]. On failure the pixels stay empty.
Image Decode(const std::string& jpeg, int channels) {
  Image image;
  image.channels = channels;
  int nwarn = 0;
  unsigned char* data = JPEGMem::Uncompress(jpeg.data(), static_cast<int>(jpeg.size()), 1,
                                            channels, &image.width, &image.height, &nwarn);
  EXPECT_NE(data, nullptr);
  if (data != nullptr) {
    image.pixels.assign(data, data + static_cast<size_t>(image.width) * image.height * channels);
    delete[] data;
  }
  return image;
}

// The largest difference between `out` and the part of `in` that starts at
// (x0, y0), pixels past `in` counting as mid-gray.
int MaxDifference(const Image& in, const Image& out, int x0, int y0) {
  int worst = 0;
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < out.channels; ++c) {
        const int sx = x0 + x, sy = y0 + y;
        const int expected = sx < in.width && sy < in.height ? in.at(sx, sy, c) : 128;
        worst = std::max(worst, std::abs(expected - out.at(x, y, c)));
      }
    }
  }
  return worst;
}

class JpegTransformTest : public testing::Test {
 protected:
  // Errors stay quiet because several tests feed broken files; without fancy upscaling chroma is
  // replicated, so a pixel depends only on its own blocks and moved pixels can match exactly.
  // TearDown sets both flags back to true.
  void SetUp() override {
    FLAGS_jpeg_output_error_messages = false;
    FLAGS_fancy_upscaling = false;
  }
  void TearDown() override {
    FLAGS_jpeg_output_error_messages = true;
    FLAGS_fancy_upscaling = true;
  }
};

// Every source goes through all five turns; expected sizes keep only whole iMCUs in flipped
// directions. For 70x50 in 4:2:0 (div 16): whole_w = 64 and whole_h = 48, so "flip h" gives 64x50
// and "rotate 90" gives 48x70.
TEST_F(JpegTransformTest, TurnsMovePixelsAndDropPartialIMCUs) {
  struct Source {
    int width, height, channels;
    bool subsample;
  };
  // Gray (8-pixel iMCUs), 4:2:0 (16) and 4:4:4 (8), whole and partial.
  const Source sources[] = {{32, 48, 1, false}, {64, 48, 3, true},
                            {24, 16, 3, false}, {70, 50, 3, true}};
  for (const Source& s : sources) {
    const std::string jpeg = Encode(s.width, s.height, s.channels, s.subsample);
    const Image in = Decode(jpeg, s.channels);
    // 16 for 4:2:0, 8 for gray and for 4:4:4.
    const int div = s.subsample ? 16 : 8;
    const int whole_w = s.width / div * div, whole_h = s.height / div * div;
    // name, call, output width and height, source pixel of output (x, y)
    struct Turn {
      const char* name;
      bool (*call)(const std::string&, std::string*);
      int width, height;
      int (*sx)(int x, int y, int w, int h);
      int (*sy)(int x, int y, int w, int h);
    };
    // "flip v" and "rotate 180" pass optimize = true and the others false, so both Huffman paths
    // are run.
    const Turn turns[] = {
        {"flip h", [](const std::string& j, std::string* o) { return JPEGMem::Flip(j, false, false, o); },
         whole_w, s.height, [](int x, int, int w, int) { return w - 1 - x; },
         [](int, int y, int, int) { return y; }},
        {"flip v", [](const std::string& j, std::string* o) { return JPEGMem::Flip(j, true, true, o); },
         s.width, whole_h, [](int x, int, int, int) { return x; },
         [](int, int y, int, int h) { return h - 1 - y; }},
        {"rotate 90", [](const std::string& j, std::string* o) { return JPEGMem::Rotate(j, 90, false, o); },
         whole_h, s.width, [](int, int y, int, int) { return y; },
         [](int x, int, int w, int) { return w - 1 - x; }},
        {"rotate 180", [](const std::string& j, std::string* o) { return JPEGMem::Rotate(j, 180, true, o); },
         whole_w, whole_h, [](int x, int, int w, int) { return w - 1 - x; },
         [](int, int y, int, int h) { return h - 1 - y; }},
        {"rotate 270", [](const std::string& j, std::string* o) { return JPEGMem::Rotate(j, 270, false, o); },
         s.height, whole_w, [](int, int y, int, int h) { return h - 1 - y; },
         [](int x, int, int, int) { return x; }},
    };
    for (const Turn& t : turns) {
      SCOPED_TRACE(testing::Message() << t.name << " of " << s.width << "x" << s.height
                                      << " with " << s.channels << " channels");
      // Prefilled so that a result appended to old bytes would fail to decode or mismatch.
      std::string out = "old";
      ASSERT_TRUE(t.call(jpeg, &out));
      const Image turned = Decode(out, s.channels);
      ASSERT_EQ(turned.width, t.width);
      ASSERT_EQ(turned.height, t.height);
      int worst = 0;
      for (int y = 0; y < turned.height; ++y) {
        for (int x = 0; x < turned.width; ++x) {
          for (int c = 0; c < s.channels; ++c) {
            const int expected = in.at(t.sx(x, y, turned.width, turned.height),
                                       t.sy(x, y, turned.width, turned.height), c);
            worst = std::max(worst, std::abs(expected - turned.at(x, y, c)));
          }
        }
      }
      // libjpeg's integer IDCT rounds its row and column passes apart, so a
      // transposed block decodes within a few levels; the coefficients of
      // quarter turns are compared exactly below.
      const bool quarter = std::string(t.name) == "rotate 90" ||
                           std::string(t.name) == "rotate 270";
      EXPECT_LE(worst, quarter ? 3 : 0);
    }
  }
}

// Every block of every component of `jpeg`, dequantised, in natural order.
struct Blocks {
  // One grid of blocks per component: at() indexes (by * cols + bx) * 64 + k, where k = v * 8 + u
  // is the natural (row-major) coefficient order.
  std::vector<int> cols;
  std::vector<int> rows;
  std::vector<std::vector<int>> coefs;  // per component: rows x cols x 64
  int at(int ci, int bx, int by, int k) const {
    return coefs[ci][(static_cast<size_t>(by) * cols[ci] + bx) * 64 + k];
  }
};

// Dequantises every coefficient by its table's entry: quarter turns transpose the quantisation
// tables along with the blocks, so only dequantised values can be compared directly between source
// and output. Sizes are width_in_blocks and height_in_blocks, the blocks within the image, not
// padded to MCUs. Errors use libjpeg's standard handler, so this is for readable files only.
Blocks ReadBlocks(const std::string& jpeg) {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()),
               static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&cinfo);
  Blocks blocks;
  for (int ci = 0; ci < cinfo.num_components; ++ci) {
    const jpeg_component_info& comp = cinfo.comp_info[ci];
    // Each component's own table, looked up by its quant_tbl_no.
    const JQUANT_TBL* table = cinfo.quant_tbl_ptrs[comp.quant_tbl_no];
    blocks.cols.push_back(static_cast<int>(comp.width_in_blocks));
    blocks.rows.push_back(static_cast<int>(comp.height_in_blocks));
    std::vector<int> values;
    for (JDIMENSION by = 0; by < comp.height_in_blocks; ++by) {
      JBLOCKARRAY row = (*cinfo.mem->access_virt_barray)(
          reinterpret_cast<j_common_ptr>(&cinfo), arrays[ci], by, 1, FALSE);
      for (JDIMENSION bx = 0; bx < comp.width_in_blocks; ++bx) {
        for (int k = 0; k < 64; ++k) values.push_back(row[0][bx][k] * table->quantval[k]);
      }
    }
    blocks.coefs.push_back(std::move(values));
  }
  jpeg_destroy_decompress(&cinfo);
  return blocks;
}

// 64x48 in 4:2:0 is whole iMCUs both ways, so no blocks are dropped and the block grids swap
// exactly: luma 8x6 becomes 6x8, chroma 4x3 becomes 3x4.
TEST_F(JpegTransformTest, QuarterTurnsTransposeCoefficientsExactly) {
  const std::string jpeg = Encode(64, 48, 3, true);
  const Blocks in = ReadBlocks(jpeg);
  for (int angle : {90, 270}) {
    std::string out;
    ASSERT_TRUE(JPEGMem::Rotate(jpeg, angle, false, &out));
    const Blocks turned = ReadBlocks(out);
    for (int ci = 0; ci < 3; ++ci) {
      ASSERT_EQ(turned.cols[ci], in.rows[ci]);
      ASSERT_EQ(turned.rows[ci], in.cols[ci]);
      int mismatches = 0;
      for (int by = 0; by < turned.rows[ci]; ++by) {
        for (int bx = 0; bx < turned.cols[ci]; ++bx) {
          for (int v = 0; v < 8; ++v) {
            for (int u = 0; u < 8; ++u) {
              // Clockwise: output block (bx, by) comes from source block
              // (by, last row - bx); a flip across the columns negates odd u.
              const int expected =
                  angle == 90 ? in.at(ci, by, in.rows[ci] - 1 - bx, u * 8 + v) * (u % 2 ? -1 : 1)
                              : in.at(ci, in.cols[ci] - 1 - by, bx, u * 8 + v) * (v % 2 ? -1 : 1);
              // Compared with the output's untransposed index v * 8 + u.
              mismatches += turned.at(ci, bx, by, v * 8 + u) != expected;
            }
          }
        }
      }
      EXPECT_EQ(mismatches, 0) << angle << " component " << ci;
    }
  }
}

// In 4:2:0 a 10x10 image has whole_w = whole_h = 0, so turns and flips ask libjpeg for an empty
// image; its error jumps back and the entry point empties `out`.
TEST_F(JpegTransformTest, FailuresWhileWritingReturnFalseAndClearTheOutput) {
  // 10 x 10 in 4:2:0 has no whole iMCU to turn: the output would be empty.
  const std::string small = Encode(10, 10, 3, true);
  std::string out = "old";
  EXPECT_FALSE(JPEGMem::Rotate(small, 90, false, &out));
  EXPECT_EQ(out, "");
  out = "old";
  EXPECT_FALSE(JPEGMem::Flip(small, false, false, &out));
  EXPECT_EQ(out, "");
  // Unreadable and empty sources.
  const std::string jpeg = Encode(32, 32, 3, true);
  // Empty input fails before any libjpeg call; the half file and the text fail while the header or
  // the coefficients are read.
  for (const std::string& bad : {std::string(), jpeg.substr(0, jpeg.size() / 2),
                                 std::string("not a jpeg")}) {
    out = "old";
    EXPECT_FALSE(JPEGMem::Rotate(bad, 180, false, &out));
    EXPECT_FALSE(JPEGMem::Reformat(bad, false, true, true, &out));
  }
  // Reformat rejects a null output before reading anything.
  EXPECT_FALSE(JPEGMem::Reformat(jpeg, false, true, true, nullptr));
  out = "untouched";
  // Crop assigns `out` only after CropMultiple succeeds, so a failure leaves the caller's string
  // as it was.
  EXPECT_FALSE(JPEGMem::Crop("", 0, 0, 8, 8, false, &out));
  EXPECT_EQ(out, "untouched");
}

// 64x48 in 4:2:0, so corners move down to multiples of 16 and sizes grow by the distance moved.
// For (20, 17, 30x20): the corner is (16, 16), width 20 + 30 - 16 = 34, height 17 + 20 - 16 = 21.
// For (100, 80, 16x16): corner (96, 80), width 20, all of it past the source and so gray.
TEST_F(JpegTransformTest, CropsStartAtTheIMCUCornerAndPadWithGray) {
  const std::string jpeg = Encode(64, 48, 3, true);
  const Image in = Decode(jpeg, 3);
  struct Case {
    int x, y, w, h;
    int out_x, out_y, out_w, out_h;
  };
  const Case cases[] = {
      {5, 5, 10, 10, 0, 0, 15, 15},
      {20, 17, 30, 20, 16, 16, 34, 21},
      {48, 32, 40, 40, 48, 32, 40, 40},   // past the right and bottom edges
      {100, 80, 16, 16, 96, 80, 20, 16},  // wholly outside: gray
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    std::string out;
    ASSERT_TRUE(JPEGMem::Crop(jpeg, c.x, c.y, c.w, c.h, false, &out));
    const Image crop = Decode(out, 3);
    ASSERT_EQ(crop.width, c.out_w);
    ASSERT_EQ(crop.height, c.out_h);
    EXPECT_EQ(MaxDifference(in, crop, c.out_x, c.out_y), 0);
  }
  // Several at once; negative corners or sizes are refused.
  std::vector<std::string> outs = {"old"};
  const int xs[] = {0, 16}, ys[] = {0, 16}, ws[] = {8, 8}, hs[] = {8, 8};
  ASSERT_TRUE(JPEGMem::CropMultiple(jpeg, xs, ys, ws, hs, true, &outs));
  ASSERT_EQ(outs.size(), 2u);
  EXPECT_EQ(MaxDifference(in, Decode(outs[1], 3), 16, 16), 0);
  EXPECT_TRUE(JPEGMem::CropMultiple(jpeg, {}, {}, {}, {}, false, &outs));
  EXPECT_TRUE(outs.empty());
  // The file is read before the first rectangle is asked for, so unreadable input fails even with
  // no rectangles.
  EXPECT_FALSE(JPEGMem::CropMultiple("garbage", {}, {}, {}, {}, false, &outs));
  // Each row has one negative value. In CropMultiple the bad rectangle follows a good one, and the
  // whole call fails and empties `outs` before the file is read.
  const int refused[][4] = {{-1, 0, 8, 8}, {0, -16, 8, 8}, {0, 0, -8, 8}, {0, 0, 8, -1}};
  for (const auto& [x, y, w, h] : refused) {
    std::string out = "untouched";
    EXPECT_FALSE(JPEGMem::Crop(jpeg, x, y, w, h, false, &out));
    EXPECT_EQ(out, "untouched");
    const int bad_x[] = {0, x}, bad_y[] = {0, y}, bad_w[] = {8, w}, bad_h[] = {8, h};
    EXPECT_FALSE(JPEGMem::CropMultiple(jpeg, bad_x, bad_y, bad_w, bad_h, false, &outs));
    EXPECT_TRUE(outs.empty());
  }
}

// 64x64 in 4:2:0: 20-pixel tiles step by RoundUp(20, 16) = 32, so tile i starts at (32 * (i % 2),
// 32 * (i / 2)) and keeps its 20x20 size.
TEST_F(JpegTransformTest, TilesAndStrips) {
  const std::string jpeg = Encode(64, 64, 3, true);
  const Image in = Decode(jpeg, 3);
  std::vector<std::string> tiles;
  ASSERT_TRUE(JPEGMem::Tile(jpeg, 20, 20, 2, 2, false, &tiles));
  ASSERT_EQ(tiles.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const Image tile = Decode(tiles[i], 3);
    EXPECT_EQ(tile.width, 20);
    EXPECT_EQ(tile.height, 20);
    EXPECT_EQ(MaxDifference(in, tile, 32 * (i % 2), 32 * (i / 2)), 0) << i;
  }
  // Two tiles of 40000 fit the 65536-pixel bound; past the image they are gray.
  ASSERT_TRUE(JPEGMem::Tile(jpeg, 40000, 16, 2, 1, false, &tiles));
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(MaxDifference(in, Decode(tiles[1], 3), 40000, 0), 0);

  // Gray, so strip bottoms round up to multiples of 8 on a 40-row image. Bottom 10 becomes 16
  // (rows 0 to 16); the repeated 10 also becomes 16, not below the top, and is skipped; 50 becomes
  // 56, clamped to 40, giving rows 16 to 40. Hence two strips of heights 16 and 24.
  const std::string gray = Encode(24, 40, 1, false);
  const Image gray_in = Decode(gray, 1);
  std::vector<std::string> strips = {"old"};
  const int bottoms[] = {10, 10, 50};
  ASSERT_TRUE(JPEGMem::VerticalTile(gray, bottoms, false, &strips));
  ASSERT_EQ(strips.size(), 2u);
  const Image first = Decode(strips[0], 1), second = Decode(strips[1], 1);
  EXPECT_EQ(first.height, 16);
  EXPECT_EQ(second.height, 24);
  EXPECT_EQ(second.width, 24);
  EXPECT_EQ(MaxDifference(gray_in, second, 0, 16), 0);
  // No bottoms means success with an empty vector, the earlier strips cleared.
  ASSERT_TRUE(JPEGMem::VerticalTile(gray, {}, false, &strips));
  EXPECT_TRUE(strips.empty());
}

// Reformat must keep the coefficients (pixels identical after decoding) while changing the
// encoding, and copy the saved COM segment only when asked to; Rotate always copies markers.
TEST_F(JpegTransformTest, ReformatKeepsCoefficientsAndMarkers) {
  const std::string jpeg = jpeg_testing::LibjpegFile(
      Pattern(40, 1, 3, 5), 3, 24, JCS_RGB, [](jpeg_compress_struct* cinfo) {
        jpeg_set_quality(cinfo, 85, TRUE);
      });
  // A comment after the header, where the JFIF segment ends.
  std::string with_comment = jpeg;
  // The whole segment, marker and length bytes included, so find() proves it was copied byte for
  // byte.
  const std::string comment = std::string("\xFF\xFE\x00\x07", 4) + "hello";
  with_comment.insert(20, comment);
  const Image in = Decode(with_comment, 3);

  std::string progressive;
  ASSERT_TRUE(JPEGMem::Reformat(with_comment, true, true, true, &progressive));
  // Present only when jpeg_simple_progression was applied.
  EXPECT_NE(progressive.find("\xFF\xC2"), std::string::npos);  // progressive frame
  EXPECT_NE(progressive.find(comment), std::string::npos);
  EXPECT_EQ(MaxDifference(in, Decode(progressive, 3), 0, 0), 0);
  std::string plain;
  ASSERT_TRUE(JPEGMem::Reformat(with_comment, false, false, false, &plain));
  EXPECT_EQ(plain.find(comment), std::string::npos);
  EXPECT_EQ(plain.find("\xFF\xC2"), std::string::npos);
  std::string rotated;
  ASSERT_TRUE(JPEGMem::Rotate(with_comment, 180, false, &rotated));
  EXPECT_NE(rotated.find(comment), std::string::npos);
}

// Merge inputs as temporary files, since JPEGSupport works on FILE handles.
class JpegMergeTest : public JpegTransformTest {
 protected:
  // Rewound after writing so that libjpeg reads from the first byte.
  FILE* Open(const std::string& bytes) {
    FILE* file = std::tmpfile();
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    return file;
  }
  // Rewinds first because libjpeg leaves `out` positioned at its end.
  static std::string ReadAll(FILE* file) {
    std::rewind(file);
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  // Merges the two files; the result, or "" on failure.
  std::string Merge(const std::string& left, const std::string& right,
                    bool luma_only, bool* mergeable) {
    // The check reads both headers and moves the file positions, hence the rewinds before merging.
    // All three files are closed on success and on failure.
    FILE* l = Open(left);
    FILE* r = Open(right);
    FILE* out = std::tmpfile();
    *mergeable = JPEGSupport::CheckThatJPEGsAreMergeable(l, r);
    std::rewind(l);
    std::rewind(r);
    const bool ok = JPEGSupport::MergeJPEGs(l, r, out, luma_only);
    const std::string merged = ok ? ReadAll(out) : "";
    std::fclose(l);
    std::fclose(r);
    std::fclose(out);
    return merged;
  }
};

// Both widths are multiples of the 16-pixel iMCU, so no edge blocks stand between the halves and
// the merged width is exactly 64 + 48 = 112, the right image starting at x = 64.
TEST_F(JpegMergeTest, MergesSideBySide) {
  const std::string left = Encode(64, 32, 3, true, 90, 1);
  const std::string right = Encode(48, 32, 3, true, 90, 2);
  bool mergeable = false;
  const std::string merged = Merge(left, right, false, &mergeable);
  EXPECT_TRUE(mergeable);
  ASSERT_FALSE(merged.empty());
  const Image l = Decode(left, 3), r = Decode(right, 3), m = Decode(merged, 3);
  ASSERT_EQ(m.width, 112);
  ASSERT_EQ(m.height, 32);
  int worst = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 112; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int expected = x < 64 ? l.at(x, y, c) : r.at(x - 64, y, c);
        worst = std::max(worst, std::abs(expected - m.at(x, y, c)));
      }
    }
  }
  EXPECT_EQ(worst, 0);

  // With luma_only the result has one component; the expected values come from decoding each
  // source to one channel.
  const std::string luma = Merge(left, right, true, &mergeable);
  ASSERT_FALSE(luma.empty());
  const Image gray = Decode(luma, 1);
  const Image left_gray = Decode(left, 1), right_gray = Decode(right, 1);
  ASSERT_EQ(gray.width, 112);
  ASSERT_EQ(gray.height, 32);
  worst = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 112; ++x) {
      const int expected = x < 64 ? left_gray.at(x, y, 0) : right_gray.at(x - 64, y, 0);
      worst = std::max(worst, std::abs(expected - gray.at(x, y, 0)));
    }
  }
  EXPECT_EQ(worst, 0);
}

// `jpeg` with its first component naming quantisation table `table`.
std::string WithTable(std::string jpeg, int table) {
  const size_t sof = jpeg.find("\xFF\xC0");
  jpeg[sof + 10 + 2] = static_cast<char>(table);  // after the header, C and HV
  return jpeg;
}

// Each right-hand file breaks one merge condition, and both the check and the merge must refuse
// it. Quality 50 gives the same layout with other quantisation tables.
TEST_F(JpegMergeTest, RefusesFilesThatDoNotFit) {
  const std::string left = Encode(64, 32, 3, true);
  struct Case {
    const char* name;
    std::string right;
  };
  const Case cases[] = {
      {"other height", Encode(48, 48, 3, true)},
      {"other components", Encode(48, 32, 1, false)},
      {"other sampling", Encode(48, 32, 3, false)},
      // Blocks quantised with other tables cannot share the left's tables.
      {"other quantisation", Encode(48, 32, 3, true, 50)},
      {"undefined table", WithTable(Encode(48, 32, 3, true), 218)},
      {"not a jpeg", "garbage"},
  };
  for (const Case& c : cases) {
    bool mergeable = true;
    EXPECT_EQ(Merge(left, c.right, false, &mergeable), "") << c.name;
    EXPECT_FALSE(mergeable) << c.name;
  }
  // The check does not consider luma_only, so two gray files pass it, yet the luma merge fails
  // because it needs three components.
  bool mergeable = false;
  const std::string gray = Encode(32, 32, 1, false);
  EXPECT_EQ(Merge(gray, gray, true, &mergeable), "");  // luma of a gray image
  EXPECT_TRUE(mergeable);
  // The path overloads fail when a file does not open.
  EXPECT_FALSE(JPEGSupport::MergeJPEGs("/nonexistent/a.jpg", "/nonexistent/b.jpg",
                                       "/nonexistent/c.jpg"));
  EXPECT_FALSE(JPEGSupport::CheckThatJPEGsAreMergeable("/nonexistent/a.jpg",
                                                       "/nonexistent/b.jpg"));
}

// CHECK failures end the process; the regular expressions escape the checked condition's text as
// it appears in the message. Three tiles of 40000 exceed the bound of two worked out above.
TEST(JpegTransformDeathTest, ProgrammingErrors) {
  const std::string jpeg = Encode(16, 16, 1, false);
  std::string out;
  EXPECT_DEATH(JPEGMem::Rotate(jpeg, 45, false, &out),
               "angle == 90 \\|\\| angle == 180 \\|\\| angle == 270");
  std::vector<std::string> tiles;
  EXPECT_DEATH(JPEGMem::Tile(jpeg, 40000, 16, 3, 1, false, &tiles),
               "num_tiles_x <= \\(65536 \\+ tile_width - 1\\) / tile_width");
  EXPECT_DEATH(JPEGMem::Tile(jpeg, 0, 16, 1, 1, false, &tiles), "tile_width > 0");
  const int one[] = {0}, two[] = {0, 0};
  EXPECT_DEATH(JPEGMem::CropMultiple(jpeg, one, two, one, one, false, &tiles),
               "ytops.size\\(\\) == subrect_count");
}

}  // namespace jpeg_transform_test
