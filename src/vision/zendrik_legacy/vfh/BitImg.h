// Bit-image templates: the normalised face as a binary image (a pixel is 1
// when it is brighter than the mean of the square around it), compared by
// how coherently small patches of one template move to their best matches
// in the other.
//
// - vfh_BitImgCue (0x415016): "width" (pixels), "image" (an eim_IntImage of
//   ceil(width / 32) words a row, pixel (32 w + b, y) in bit b of word w of
//   row y, bits past the width 0) and an optional "ref graph" (the landmark
//   graph in the image's coordinates). Record: short version 1.00.
// - vfh_BitImgConverter (0x415017): a pipeline module that normalises the
//   carrier's face onto a reference graph over the rectangle between the
//   nodes "ulc id" and "llc id" and binarises it with "filter radius".
// - vfh_BitImgRelator (0x415018): patches of 16 or 32 pixels at the grid
//   of the reference graph's selected nodes (laid onto cue 1's graph), each
//   searched in a square window of cue 2.
// - vfh_BitImgRigid32Relator (0x415019): a fixed grid of 32 x 32 blocks
//   aligned to words, each searched +-32 pixels in both directions;
//   optionally averaged over both orders of the pair.
//
// Coherence score of a grid of displacements: neighbouring points (left and
// right, then up and down) whose displacements differ by less than "max
// dev" are linked into groups; each group of n points adds max(0, n - 2);
// the similarity is min(1, score / points).
#ifndef VISION_ZENDRIK_LEGACY_VFH_BIT_IMG_H_
#define VISION_ZENDRIK_LEGACY_VFH_BIT_IMG_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/evc/Cue.h"

class vfh_BitImgCue : public evc_Cue {
 public:
  vfh_BitImgCue() : widthE(0) {}
  vfh_BitImgCue(const vfh_BitImgCue& cueA);
  explicit vfh_BitImgCue(const ebs_Object& objectA);
  ~vfh_BitImgCue() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A width that does not match the image's words a row, or a graph
  // reference holding another class, raises ert_Error.
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Cue& operator=(const evc_Cue& cueA) override;
  virtual vfh_BitImgCue& operator=(const vfh_BitImgCue& cueA);

  // Binarises the image with the box of side 2 radiusA + 1 (pixels outside
  // count as 0); a radius outside 0 .. 32767 raises ert_Error.
  void create(const eim_ByteImage& imageA, int32 radiusA);
  // width x height, 255 where the bit is set.
  void exportIt(eim_ByteImage& imageA) const;

  int32 width() const { return widthE; }
  int32 height() const { return imageE.height(); }
  int32 wordsPerRow() const { return imageE.width(); }
  const uint32* words() const { return reinterpret_cast<const uint32*>(imageE.pixels()); }
  // The ref graph, or null.
  const egp_SpatialGraph* refGraph() const;
  void refGraph(const egp_SpatialGraph* graphA);

  // The 32 x 32 (16 x 16) patch at (x, y): word j holds row y + j (the
  // 16-pixel patch: rows y + 2j and y + 2j + 1 in its low and high halves),
  // pixel x in the lowest bit. Positions outside raise ert_Error.
  void getPatch32(int32 xA, int32 yA, uint32* arrA) const;
  void getPatch16(int32 xA, int32 yA, uint32* arrA) const;
  // The differing bits between the patch at (x, y) and the reference words.
  uint32 err32(int32 xA, int32 yA, const uint32* patchA) const;
  uint32 err16(int32 xA, int32 yA, const uint32* patchA) const;
  // The smallest count over the window (rows from max(y0, 0), columns from
  // max(x0, 0), never beyond the last patch position minus one) and its
  // first position; 0xFFFFFFFF with the outputs untouched for an empty
  // window.
  uint32 bestPos32(int32 x0A, int32 y0A, int32 wA, int32 hA, const uint32* patchA, int32& bxA,
                   int32& byA) const;
  uint32 bestPos16(int32 x0A, int32 y0A, int32 wA, int32 hA, const uint32* patchA, int32& bxA,
                   int32& byA) const;

 private:
  void patch32(int32 xA, int32 yA, uint32* arrA, const char* functionA) const;
  void patch16(int32 xA, int32 yA, uint32* arrA, const char* functionA) const;
  // The 32 bits of row yA from pixel xA on (xA inside the row's words).
  uint32 rowBits(int32 xA, int32 yA, int32 bitsA) const;

  int32 widthE;
  eim_IntImage imageE;
  ebs_ObjectRef refGraphE;
};

class vfh_BitImgConverter : public epi_Module {
 public:
  vfh_BitImgConverter();
  vfh_BitImgConverter(const vfh_BitImgConverter& converterA);
  explicit vfh_BitImgConverter(const ebs_Object& objectA);
  ~vfh_BitImgConverter() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  // Without a reference graph, its eye nodes or the corner nodes, raises
  // ert_Error.
  void inProcess() const override;

  virtual vfh_BitImgConverter& operator=(const vfh_BitImgConverter& converterA);

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  bool warpImageE;
  bool warpGraphE;
  int32 ulcIdE;
  int32 llcIdE;
  int32 filterRadiusE;
  bool storeGraphE;
  float minEyeDistanceE;
  float minConfidenceE;

 private:
  mutable eim_ByteImage normImageE;
  mutable ege_RBFMap2D rbfE;
  mutable egp_SpatialGraph workGraphE;
};

class vfh_BitImgRelator : public evc_Relator {
 public:
  vfh_BitImgRelator();
  vfh_BitImgRelator(const vfh_BitImgRelator& relatorA);
  explicit vfh_BitImgRelator(const ebs_Object& objectA);
  ~vfh_BitImgRelator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  // Needs the reference graph, cue 1's ref graph and a grid of whole rows.
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;

  virtual vfh_BitImgRelator& operator=(const vfh_BitImgRelator& relatorA);

  int32 patchWidthE;
  int32 searchWidthE;
  int32 maxDevE;
  ebs_ObjectRef refGraphE;
  int32 patchBitE;
  int32 colsE;

 private:
  mutable egp_SpatialGraph workGraphE;
  mutable ege_RBFMap2D rbfE;
  mutable std::vector<int32> dispE;
};

class vfh_BitImgRigid32Relator : public evc_Relator {
 public:
  vfh_BitImgRigid32Relator();
  vfh_BitImgRigid32Relator(const vfh_BitImgRigid32Relator& relatorA);
  explicit vfh_BitImgRigid32Relator(const ebs_Object& objectA);
  ~vfh_BitImgRigid32Relator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Version 1.00 records have no "symmetric" (false).
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Relator& operator=(const evc_Relator& relatorA) override;
  float sim(const evc_Cue& cue1A, const evc_Cue& cue2A) const override;
  using evc_Relator::sim;
  // One order of the pair; images of different sizes and grids that do not
  // fit (with a margin of one block on every side) raise ert_Error.
  float sim(const vfh_BitImgCue& cue1A, const vfh_BitImgCue& cue2A) const;

  virtual vfh_BitImgRigid32Relator& operator=(const vfh_BitImgRigid32Relator& relatorA);

  // The displacement (dx, dy in -32 .. 32, dx the outer search loop) of
  // the 32 x 32 block at word column cx, block row cy (both raised to at
  // least 1) of image 1 to its best match in image 2; returns its count.
  // The caller guarantees that the block's neighbourhood lies inside both
  // images (word columns cx - 1 .. cx + 1, pixel rows 32 cy - 32 ..
  // 32 cy + 63).
  uint32 disp(int32 cxA, int32 cyA, const uint32* words1A, const uint32* words2A,
              int32 wordsPerRowA, int32& dxA, int32& dyA) const;

  int32 xbE;
  int32 ybE;
  int32 colsE;
  int32 rowsE;
  int32 maxDevE;
  bool symmetricE;

 private:
  mutable std::vector<int32> dispE;
};

// The coherence score of a rowsA x colsA grid of displacements (dx, dy
// pairs, row-major) with the link tolerance maxDevA.
int32 vfh_coherenceScore(const std::vector<int32>& dispA, int32 rowsA, int32 colsA,
                         int32 maxDevA);

#endif  // VISION_ZENDRIK_LEGACY_VFH_BIT_IMG_H_
