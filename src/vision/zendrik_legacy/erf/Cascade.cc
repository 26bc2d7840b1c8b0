/*
 * Holds a chain of feature stages with one threshold each (erf_Stages), used by a scanning cascade
 * that also keeps per-stage slopes and reference data, and by a local cascade that keeps only a
 * patch size. erf_Stages keeps its feature and threshold arrays the same length. It caches built
 * feature objects and 1/size, and every mutation calls changed() to mark the cache stale. Both
 * read() methods fill a separate object, check counts through readDone(), and only then assign to
 * *this. The scanning cascade can also be assigned from a tree feature, taking the node chain from
 * the root upward as its stages.
 */
#include "vision/zendrik_legacy/erf/Cascade.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/Functions.h"
#include "vision/zendrik_legacy/erf/Tree.h"

namespace {

// The scanning cascade writes version 102 and still reads versions 101 and 100; the local cascade
// has only version 100.
constexpr int32 kCascadeVersion = 102;
constexpr int32 kLocalCascadeVersion = 100;

}  // namespace

// erf_Stages

erf_Stages::erf_Stages(const erf_Stages& stagesA) : erf_Stages() { *this = stagesA; }

erf_Stages& erf_Stages::operator=(const erf_Stages& stagesA) {
  if (this == &stagesA) return *this;
  featureArrE = stagesA.featureArrE;
  thrArrE = stagesA.thrArrE;
  // The feature cache is not copied; changed() marks it stale so stage() rebuilds it.
  changed();
  return *this;
}

void erf_Stages::changed() {
  const int32 n = size();
  // An empty stage list gives 0 instead of dividing by zero.
  invSizeE = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
  stagesCurrentE = false;
}

const erf_Feature& erf_Stages::stage(int32 indexA) const {
  // After any change, the first call rebuilds the whole cache; the cache is mutable, so a const
  // call can refill it.
  if (!stagesCurrentE) {
    stagesE.resize(static_cast<size_t>(size()));
    for (int32 i = 0; i < size(); ++i) stagesE[static_cast<size_t>(i)] = erf_featureOf(featureArrE[i]);
    stagesCurrentE = true;
  }
  return *stagesE[static_cast<size_t>(indexA)];
}

void erf_Stages::add(const erf_Feature& featureA, float thresholdA) {
  // Both arrays grow together, keeping one threshold per feature.
  erf_add(featureArrE, featureA);
  erf_add(thrArrE, thresholdA);
  changed();
}

void erf_Stages::size(int32 sizeA) {
  // Only shrinking is allowed. With 5 stages, size(7) or size(-1) throws and size(3) keeps three.
  if (sizeA < 0 || sizeA > size()) {
    throw ert_Error("%s:\nCannot reduce to size %i",
                    "void erf_CascadetFeature::size( int32 sizeA ) const", sizeA);
  }
  featureArrE.size(sizeA, true);
  thrArrE.size(sizeA, true);
  changed();
}

void erf_Stages::free() {
  featureArrE.free();
  thrArrE.size(0, false);
  changed();
}

void erf_Stages::paint(int32 widthA, int32 heightA, eim_FloatImage& imageA) const {
  const int32 n = size();
  // widthA 24 gives a gap of 3; widthA 8 gives 8>>3 = 1, below 2, so the gap is 1.
  const int32 gap = (widthA >> 3) >= 2 ? widthA >> 3 : 1;
  // With n = 5: columns = floor(sqrt 5)+1 = 3 and rows = (5+2)/3 = 2, so the image is 3(w+gap) by
  // 2(h+gap).
  const int32 columns = static_cast<int32>(std::floor(std::sqrt(static_cast<double>(n)))) + 1;
  const int32 rows = (n + columns - 1) / columns;
  imageA.size(columns * (widthA + gap), rows * (heightA + gap));
  imageA.init(0.0f);
  for (int32 i = 0; i < n; ++i) {
    eim_FloatImage tile;
    stage(i).paint(tile);
    // Tiles are placed row-major; stage 4 lands in column 1 of row 1.
    imageA.copy((i % columns) * (widthA + gap), (i / columns) * (heightA + gap), tile);
  }
}

void erf_Stages::readDone(const char* functionA) {
  // Runs after a read has filled the arrays raw; it refuses a threshold count that differs from
  // the feature count.
  erf_checkFeatures(featureArrE, functionA);
  if (thrArrE.size() != size()) {
    throw ert_Error("%s:\n%i thresholds do not fit %i stages", functionA, thrArrE.size(), size());
  }
  changed();
}

// erf_CascadeFeature

erf_CascadeFeature::erf_CascadeFeature() {}

erf_CascadeFeature::erf_CascadeFeature(const erf_CascadeFeature& cascadeA)
    : ert_RefCounter(), ebs_Object(cascadeA), erf_ScanFeatureData(cascadeA) {
  *this = cascadeA;
}

erf_CascadeFeature::erf_CascadeFeature(const ebs_Object& objectA) : erf_CascadeFeature() {
  *this = objectA;
}

erf_CascadeFeature& erf_CascadeFeature::operator=(const erf_CascadeFeature& cascadeA) {
  if (this == &cascadeA) return *this;
  stagesE = cascadeA.stagesE;
  slpArrE = cascadeA.slpArrE;
  // Scan-feature data is carried over along with stages and slopes.
  scanData(cascadeA);
  return *this;
}

ebs_Object& erf_CascadeFeature::operator=(const ebs_Object& objectA) {
  // A tree is converted into stages; any other object must be a cascade.
  if (const erf_TreeFeature* tree = ebs_objectAs<erf_TreeFeature>(objectA, erf_treeRow())) {
    assignTree(*tree);
    return *this;
  }
  return ebs_assignAs(*this, objectA, erf_cascadeRow(),
                      "ebs_Object& erf_CascadeFeature::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_CascadeFeature::operator=(const erf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

erf_ScanFeature& erf_CascadeFeature::operator=(const erf_ScanFeature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

void erf_CascadeFeature::assignTree(const erf_TreeFeature& treeA) {
  // The tree may hold this cascade's stages: copy what is taken first.
  erf_TreeFeature tree(treeA);
  free();
  scanData(tree);
  // Walks from the root through upper() until a node is missing or has no feature. Each node's
  // threshold becomes a stage threshold with slope 0.
  for (const erf_NodeFeature* node = &tree.root(); node != nullptr && node->feature() != nullptr;
       node = node->upper()) {
    add(*node->feature(), node->threshold(), 0.0f);
  }
}

const ebs_ClassId& erf_CascadeFeature::pid() const { return erf_cascadeRow(); }

void erf_CascadeFeature::free() {
  stagesE.free();
  slpArrE.size(0, false);
  // Clears the reference data as well as stages and slopes.
  freeReference();
}

void erf_CascadeFeature::add(const erf_Feature& featureA, float thresholdA, float slopeA) {
  stagesE.add(featureA, thresholdA);
  // One slope per added stage keeps the slope count equal to the stage count, which read()
  // requires.
  erf_add(slpArrE, slopeA);
}

void erf_CascadeFeature::size(int32 sizeA) {
  stagesE.size(sizeA);
  slpArrE.size(sizeA, true);
}

void erf_CascadeFeature::paint(eim_FloatImage& imageA) const {
  stagesE.paint(widthE, heightE, imageA);
}

float erf_CascadeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                                   uint32 mirrorA) const {
  // erf_Stages runs the stage loop; this overload only says how one stage is evaluated, passing
  // the mirror flag on.
  return stagesE.activity([&](const erf_Feature& stageA) {
    return stageA.activity(imageA, xA, yA, scaleA, mirrorA);
  });
}

float erf_CascadeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                   float scaleA) const {
  return stagesE.activity(
      [&](const erf_Feature& stageA) { return stageA.activity(imageA, xA, yA, scaleA); });
}

esm_OutStream& erf_CascadeFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCascadeVersion, false);
  // Write labels are padded with spaces; reads match the labels without the trailing spaces.
  ebs_writeField(outA, "feature arr = ", stagesE.featureArrE);
  ebs_writeField(outA, "thr arr =     ", stagesE.thrArrE);
  ebs_writeField(outA, "ref cluster = ", refClusterE);
  ebs_writeField(outA, "ref id arr =  ", refIdArrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  ebs_writeField(outA, "preferred scan param = ", scanParamE);
  ebs_writeField(outA, "slp arr = ", slpArrE);
  return outA;
}

esm_InStream& erf_CascadeFeature::read(esm_InStream& inA) {
  const char* function = "esm_InStream& erf_CascadeFeature::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kCascadeVersion, false);
  // Reads into a copy of *this, so fields that an older version lacks keep their current values. A
  // version 100 stream, for example, keeps the current patch size and reference data.
  erf_CascadeFeature in(*this);
  ebs_readField(inA, "feature arr =", in.stagesE.featureArrE);
  ebs_readField(inA, "thr arr =", in.stagesE.thrArrE);
  if (version >= 102) {
    ebs_readField(inA, "ref cluster =", in.refClusterE);
    ebs_readField(inA, "ref id arr =", in.refIdArrE);
  } else if (version == 101) {
    // Version 101 stored exactly two reference points and ids; they become a two-entry cluster and
    // id array.
    ets_Float2DVec points[2];
    int32 ids[2];
    ebs_readField(inA, "ref node pos 0 =", points[0]);
    ebs_readField(inA, "ref node pos 1 =", points[1]);
    ebs_readField(inA, "ref node id 0 =", ids[0]);
    ebs_readField(inA, "ref node id 1 =", ids[1]);
    in.refClusterE.size(2);
    in.refIdArrE.size(2, false);
    for (int32 i = 0; i < 2; ++i) {
      in.refClusterE[i] = points[i];
      in.refIdArrE[i] = ids[i];
    }
  }
  if (version >= 101) {
    ebs_readField(inA, "patch width =", in.widthE);
    ebs_readField(inA, "patch height =", in.heightE);
  }
  if (version >= 102) ebs_readField(inA, "preferred scan param =", in.scanParamE);
  ebs_readField(inA, "slp arr =", in.slpArrE);
  in.stagesE.readDone(function);
  // Checked after the stage and threshold counts, so a feature and threshold mismatch is reported
  // first.
  if (in.slpArrE.size() != in.size()) {
    throw ert_Error("%s:\n%i slopes do not fit %i stages", function, in.slpArrE.size(), in.size());
  }
  *this = in;
  return inA;
}

// erf_LocalCascadeFeature

erf_LocalCascadeFeature::erf_LocalCascadeFeature() : widthE(0), heightE(0) {}

erf_LocalCascadeFeature::erf_LocalCascadeFeature(const erf_LocalCascadeFeature& cascadeA)
    : ert_RefCounter(), ebs_Object(cascadeA), erf_Feature(cascadeA), widthE(0), heightE(0) {
  *this = cascadeA;
}

erf_LocalCascadeFeature::erf_LocalCascadeFeature(const ebs_Object& objectA)
    : erf_LocalCascadeFeature() {
  *this = objectA;
}

erf_LocalCascadeFeature& erf_LocalCascadeFeature::operator=(
    const erf_LocalCascadeFeature& cascadeA) {
  if (this == &cascadeA) return *this;
  stagesE = cascadeA.stagesE;
  widthE = cascadeA.widthE;
  heightE = cascadeA.heightE;
  return *this;
}

ebs_Object& erf_LocalCascadeFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, erf_localCascadeRow(),
      "ebs_Object& erf_LocalCascadeFeature::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_LocalCascadeFeature::operator=(const erf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

const ebs_ClassId& erf_LocalCascadeFeature::pid() const { return erf_localCascadeRow(); }

// Resets only the patch size; the stages are left untouched.
void erf_LocalCascadeFeature::rawInit() {
  widthE = 0;
  heightE = 0;
}

void erf_LocalCascadeFeature::patchSize(int32 widthA, int32 heightA) {
  widthE = widthA;
  heightE = heightA;
}

void erf_LocalCascadeFeature::paint(eim_FloatImage& imageA) const {
  stagesE.paint(widthE, heightE, imageA);
}

float erf_LocalCascadeFeature::activity(const eim_IntImage& imageA, int32 xA, int32 yA,
                                        float scaleA) const {
  return stagesE.activity(
      [&](const erf_Feature& stageA) { return stageA.activity(imageA, xA, yA, scaleA); });
}

esm_OutStream& erf_LocalCascadeFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kLocalCascadeVersion, false);
  ebs_writeField(outA, "feature arr =  ", stagesE.featureArrE);
  ebs_writeField(outA, "thr arr =      ", stagesE.thrArrE);
  ebs_writeField(outA, "patch width =  ", widthE);
  ebs_writeField(outA, "patch height = ", heightE);
  return outA;
}

esm_InStream& erf_LocalCascadeFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kLocalCascadeVersion, false);
  // Starts from a default object rather than a copy, since every field is present in version 100.
  erf_LocalCascadeFeature in;
  ebs_readField(inA, "feature arr =", in.stagesE.featureArrE);
  ebs_readField(inA, "thr arr =", in.stagesE.thrArrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  in.stagesE.readDone("esm_InStream& erf_LocalCascadeFeature::read( esm_InStream& inA )");
  *this = in;
  return inA;
}
