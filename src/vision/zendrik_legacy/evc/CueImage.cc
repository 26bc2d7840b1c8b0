/*
 * Provides the shared part of a cue image: class identity, cue extraction at cluster points, and
 * similarity and displacement against cues or collections. Every comparison takes the image's cue
 * at a point through cue(x, y), then runs sim or disp on either that cue or the given one,
 * depending on the argument order of the overload. The array forms share one helper. It checks
 * that the collection has a cue for each point, sizes the outputs, and fills element i from point
 * i and cue i. Extraction stores the cues in an evc_CueArr, the collection class this image
 * reports. The typed pointer creates or shares only cue-image objects.
 */
#include "vision/zendrik_legacy/evc/CueImage.h"

#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CueArr.h"
#include "vision/zendrik_legacy/evc/CueCommon.h"

namespace {

// Rows of the cue image class and of evc_CueArr, the collection class this image produces.
const ebs_ClassId& cueImageRow() { return evc_classIdArrG[2]; }
const ebs_ClassId& cueArrRow() { return evc_classIdArrG[7]; }

// Element i of simArrA (and of vecArrA, when given) from compareA with point
// i and collection cue i; the collection must hold a cue for every point.
template <class Compare>
void compareAtPoints(const ege_Cluster2D& clusterA, const evc_CueCollection& collectionA,
                     ebs_FloatArr& simArrA, ets_Float2DVecArr* vecArrA, const char* functionA,
                     Compare compareA) {
  // Extra cues beyond the point count are ignored; too few raise a range error before any output
  // is resized.
  const int32 n = clusterA.size();
  if (collectionA.size() < n) {
    throw ert_RangeError("%s: %i cues for %i points", functionA, collectionA.size(), n);
  }
  simArrA.size(n, false);
  if (vecArrA != nullptr) vecArrA->size(n, false);
  for (int32 i = 0; i < n; ++i) {
    // The vector pointer is null when no vector array is given; the sim lambdas ignore it.
    simArrA[i] =
        compareA(clusterA[i], collectionA.cue(i), vecArrA != nullptr ? &(*vecArrA)[i] : nullptr);
  }
}

}  // namespace

// Accepts the cue image class and its derived classes; there is no data to copy.
ebs_Object& evc_CueImage::operator=(const ebs_Object& objectA) {
  return evc_acceptClass(*this, objectA, cueImageRow(),
                         "ebs_Object& evc_CueImage::operator=( const ebs_Object& objectA ) ");
}

const ebs_ClassId& evc_CueImage::pid() const { return cueImageRow(); }

// Copies nothing.
evc_CueImage& evc_CueImage::operator=(const evc_CueImage&) { return *this; }

// True for the cue class and any class derived from it.
bool evc_CueImage::cue(const ebs_ClassId& classIdA) const { return classIdA.is(cueRow()); }

const ebs_ClassId& evc_CueImage::cueCollectionPid() const { return cueArrRow(); }

bool evc_CueImage::subPixelPrecision() const { return false; }

// The target must be an evc_CueArr or derived; otherwise the error names the collection's class
// and nothing changes.
evc_CueCollection& evc_CueImage::extractCues(const ege_Cluster2D& clusterA,
                                             evc_CueCollection& collectionA) const {
  evc_CueArr* arr = ebs_objectAs<evc_CueArr>(collectionA, cueArrRow());
  if (arr == nullptr) {
    throw ert_Error(
        "evc_CueCollection& evc_CueImage::extractCues( const ege_Cluster2D& clusterA, "
        "evc_CueCollection& outCueCollectionA ) const: cannot store cues in '%s'",
        collectionA.pid().name());
  }
  ebs_ObjectArr& refs = arr->objectArr();
  // Resized to the point count, so any earlier references beyond that are dropped.
  refs.size(clusterA.size(), false);
  for (int32 i = 0; i < clusterA.size(); ++i) refs[i] = cue(clusterA[i].xE, clusterA[i].yE);
  return collectionA;
}

// Creates the collection from cueCollectionPid(), the evc_CueArr row here, which is the class the
// fill above requires.
evc_CueCollectionPtr evc_CueImage::extractCues(const ege_Cluster2D& clusterA) const {
  evc_CueCollectionPtr collection;
  collection.create(cueCollectionPid());
  extractCues(clusterA, *collection);
  return collection;
}

// The image's cue runs sim against cueA; the overload below runs cueA's sim instead, so the
// argument order picks whose comparison is used.
float evc_CueImage::sim(float xA, float yA, const evc_Cue& cueA) const {
  return cue(xA, yA).sim(cueA);
}

float evc_CueImage::sim(const evc_Cue& cueA, float xA, float yA) const {
  return cueA.sim(cue(xA, yA));
}

// The displacement vector goes into vecA; the return is the value of disp.
float evc_CueImage::disp(float xA, float yA, const evc_Cue& cueA, ets_Float2DVec& vecA) const {
  return cue(xA, yA).disp(cueA, vecA);
}

float evc_CueImage::disp(const evc_Cue& cueA, float xA, float yA, ets_Float2DVec& vecA) const {
  return cueA.disp(cue(xA, yA), vecA);
}

// Element i compares the image cue at point i with collection cue i.
ebs_FloatArr& evc_CueImage::simArr(const ege_Cluster2D& clusterA,
                                   const evc_CueCollection& collectionA,
                                   ebs_FloatArr& simArrA) const {
  compareAtPoints(clusterA, collectionA, simArrA, nullptr,
                  "ebs_FloatArr& evc_CueImage::simArr( const ege_Cluster2D& clusterA, const "
                  "evc_CueCollection& cueCollectionA, ebs_FloatArr& simArrA ) const",
                  [&](const ets_Float2DVec& pA, const evc_Cue& cueA, ets_Float2DVec*) {
                    return sim(pA.xE, pA.yE, cueA);
                  });
  return simArrA;
}

ebs_FloatArr& evc_CueImage::simArr(const evc_CueCollection& collectionA,
                                   const ege_Cluster2D& clusterA, ebs_FloatArr& simArrA) const {
  compareAtPoints(clusterA, collectionA, simArrA, nullptr,
                  "ebs_FloatArr& evc_CueImage::simArr( const evc_CueCollection& cueCollectionA, "
                  "const ege_Cluster2D& clusterA, ebs_FloatArr& simArrA ) const",
                  [&](const ets_Float2DVec& pA, const evc_Cue& cueA, ets_Float2DVec*) {
                    return sim(cueA, pA.xE, pA.yE);
                  });
  return simArrA;
}

// Fills both arrays, the similarities and one displacement per point, and returns the vector
// array.
ets_Float2DVecArr& evc_CueImage::dispArr(const ege_Cluster2D& clusterA,
                                         const evc_CueCollection& collectionA,
                                         ebs_FloatArr& simArrA, ets_Float2DVecArr& vecArrA) const {
  compareAtPoints(clusterA, collectionA, simArrA, &vecArrA,
                  "ets_Float2DVecArr& evc_CueImage::dispArr( const ege_Cluster2D& clusterA, const "
                  "evc_CueCollection& cueCollectionA, ebs_FloatArr& simArrA, ets_Float2DVecArr& "
                  "vecArrA ) const",
                  [&](const ets_Float2DVec& pA, const evc_Cue& cueA, ets_Float2DVec* vecA) {
                    return disp(pA.xE, pA.yE, cueA, *vecA);
                  });
  return vecArrA;
}

ets_Float2DVecArr& evc_CueImage::dispArr(const evc_CueCollection& collectionA,
                                         const ege_Cluster2D& clusterA, ebs_FloatArr& simArrA,
                                         ets_Float2DVecArr& vecArrA) const {
  compareAtPoints(clusterA, collectionA, simArrA, &vecArrA,
                  "ets_Float2DVecArr& evc_CueImage::dispArr( const evc_CueCollection& "
                  "cueCollectionA, const ege_Cluster2D& clusterA, ebs_FloatArr& simArrA, "
                  "ets_Float2DVecArr& vecArrA ) const",
                  [&](const ets_Float2DVec& pA, const evc_Cue& cueA, ets_Float2DVec* vecA) {
                    return disp(cueA, pA.xE, pA.yE, *vecA);
                  });
  return vecArrA;
}

// Refuses a class id that is not a cue image class, naming it in the error.
evc_CueImagePtr& evc_CueImagePtr::create(const ebs_ClassId& classIdA) {
  ebs_createTypedPtr(*this, classIdA, cueImageRow(),
                     "evc_CueImagePtr& evc_CueImagePtr::create( const ebs_ClassId& classIdA ): "
                     "classIdA '%s' is not a cue image");
  return *this;
}

// A null pointer empties this one; an object of another class raises an error naming that class.
evc_CueImagePtr& evc_CueImagePtr::operator=(const ebs_ObjectPtr& ptrA) {
  evc_sharePtr(*this, ptrA, cueImageRow(),
               "evc_CueImagePtr& evc_CueImagePtr::operator=( const ebs_ObjectPtr& objectPtrA ): "
               "cannot assign pointer to '%s'");
  return *this;
}
