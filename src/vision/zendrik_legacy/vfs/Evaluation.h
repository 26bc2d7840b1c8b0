// Offline measurement of recognition: free functions of the feature-space
// module that run modules over a labelled image collection, compare every
// pair of samples, derive error rates, histograms and plots, group and map
// feature vectors, fit statistics to them and train discriminant maps.
//
// A sample collection is any ebs_ObjectCollection whose elements are
// ebs_ObjectSet records (checked before use) with these keys:
//   0     ebs_StringObj   image file name (resolved along VORN_PATH inside the
//                         listed directories, as names read from data are)
//   2     landmark graph  the face graph
//   258   ebs_IntObj      person id
//   512   ebs_StringObj   id string
//   513   ebs_FloatObj    detection confidence
//   514   ets_FloatVec    feature vector (or a cue for the displacement tools)
//   1024  ebs_ShortArr    similarity row: for sample i of n the n - i - 1
//                         codes of its comparisons with the samples after it
// A similarity s in [-1, 1] is stored as the code round(clamp(s x 32768));
// it reads back as code / 32768. Similarity histograms have 65536 bins, code
// c counting in bin c + 32768; bin e of n bins stands for the threshold
// (e - n/2) / (n/2).
// A group array is an ebs_ObjectCollection of ets_FloatVecArr, the vectors of
// one person each, in ascending order of the person ids.
//
// Progress goes to eout. Inputs that would divide by zero (empty histograms
// and groups, a zero interval, a block length below 1, training without
// vectors) raise ert_Error naming the function.
#ifndef VISION_ZENDRIK_LEGACY_VFS_EVALUATION_H_
#define VISION_ZENDRIK_LEGACY_VFS_EVALUATION_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/FloatAlt.h"
#include "vision/zendrik_legacy/ets/FloatMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ets/SparseMat.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

// Sample keys.
constexpr int32 vfs_FILE_KEY = 0;
constexpr int32 vfs_GRAPH_KEY = 2;
constexpr int32 vfs_PERSON_ID_KEY = 258;
constexpr int32 vfs_ID_STRING_KEY = 512;
constexpr int32 vfs_CONFIDENCE_KEY = 513;
constexpr int32 vfs_VECTOR_KEY = 514;
constexpr int32 vfs_SIM_ROW_KEY = 1024;

// ---- identities ----
// The decimal id of a file name: the leading digits of its base name (after
// the last '/', ':' or '\', cut at the last '.'); six or more give the value
// of the first six, three to five their value, fewer than three 0.
uint32 vfs_getId(const ebs_String& nameA);
// The text between the first "$ID" and the next; else vfs_getId as "%i".
ebs_String vfs_getIdString(const ebs_String& nameA);
// Key 258, else vfs_getId of key 0, else 0xFFFFFFFF.
uint32 vfs_getId(const ebs_ObjectSet& sampleA);
// preferString: key 512, else key 258; otherwise key 258 first. Then
// vfs_getIdString of key 0, else "".
ebs_String vfs_getIdString(const ebs_ObjectSet& sampleA, bool preferStringA);
ebs_IntArr vfs_idArr(const ebs_ObjectCollection& samplesA);
ebs_StringArr vfs_idStringArr(const ebs_ObjectCollection& samplesA, bool preferStringA);

// ---- batch processing ----
// Each sample's image (key 0) goes through the module in one carrier.
// processFF: "set range" (minSize, 1000); stores the graph (key 2, assigned
// to the graph already there) and the confidence (key 513).
void vfs_processFF(ebs_ObjectCollection& samplesA, const char* moduleFileA, float minSizeA);
// The graph of key 2 goes in; result as processFF.
void vfs_processLM(ebs_ObjectCollection& samplesA, const char* moduleFileA);
// Prints each file name, runs the converter on image and graph, stores the
// unit magnitude vector of the resulting cue at key 514 and removes key 2.
void vfs_processCV(ebs_ObjectCollection& samplesA, const char* moduleFileA);
void vfs_processCV(ebs_ObjectCollection& samplesA, const epi_Module& moduleA);
// As processCV without printing: stores the object the resulting id cue
// holds at key 514.
void vfs_processCVDisp(ebs_ObjectCollection& samplesA, const char* moduleFileA);
void vfs_processCVDisp(ebs_ObjectCollection& samplesA, const epi_Module& moduleA);
// The magnitude vector of a cue (id cues are followed to the cue they hold).
ets_FloatVec vfs_absVec(const ebs_Object& cueA);

// ---- comparisons (fill key 1024 of every sample) ----
int16 vfs_simCode(float simA);
void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 lengthA);
void vfs_autoCompare(ebs_ObjectCollection& samplesA, int32 blockLengthA, float fractionA);
// The displacement similarity (egc_DispCueArrThrRelator, threshold 0) of the
// cues stored at key 514.
void vfs_autoCompareDisp(ebs_ObjectCollection& samplesA);
ets_FloatVecArr vfs_vecArr(const ebs_ObjectCollection& samplesA, int32 lengthA);
void vfs_blockNormalize(ets_FloatVec& vecA, int32 blockLengthA);
float vfs_blockCompare(const ets_FloatVec& aA, const ets_FloatVec& bA, int32 blockLengthA,
                       float fractionA, ebs_FloatArr& blockSimsA);

// ---- error rates and histograms ----
float vfs_failRateStrict(const ebs_ObjectCollection& samplesA);
void vfs_pairFailRateThr(const ebs_ObjectCollection& samplesA, float thrA, float* farPtrA,
                         float* frrPtrA);
void vfs_pairSimHist(const ebs_ObjectCollection& samplesA, ebs_IntArr& matchHistA,
                     ebs_IntArr& nonMatchHistA);
void vfs_pairCorrlHist(const ebs_ObjectCollection& groupsA, ebs_IntArr& matchHistA,
                       ebs_IntArr& nonMatchHistA);
void vfs_pairDistHist(const ebs_ObjectCollection& groupsA, ebs_IntArr& matchHistA,
                      ebs_IntArr& nonMatchHistA);
float vfs_frr(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float farA, float* thrPtrA);
float vfs_frr(const ebs_FloatArr& wHistA, const ebs_FloatArr& bHistA, float farA, float* thrPtrA);
float vfs_eer(const ebs_IntArr& wHistA, const ebs_IntArr& bHistA, float* thrPtrA);
ebs_FloatArr vfs_frrArr(const ebs_IntArr& histA);
ebs_FloatArr vfs_frrArr(const ebs_FloatArr& histA);
ebs_FloatArr vfs_farArr(const ebs_IntArr& histA);
ebs_FloatArr vfs_farArr(const ebs_FloatArr& histA);

// ---- histograms and plots ----
ebs_FloatArr vfs_arr(const ets_FloatVecArr& vecsA, int32 colA);
ebs_FloatArr vfs_rangeArr(const ets_FloatVecArr& vecsA);
ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA, float loA, float hiA, int32 binsA);
ebs_FloatArr vfs_hist(const ebs_FloatArr& valuesA, const ebs_FloatArr& weightsA, float loA,
                      float hiA, int32 binsA);
eim_ByteImage vfs_plotHist(const ebs_IntArr& histA, int32 widthA, int32 heightA);
eim_ByteImage vfs_plotHist(const ets_FloatVecArr& vecsA, const ebs_FloatArr& rangesA, int32 colsA,
                           int32 widthA, int32 heightA);
ets_FloatRect vfs_rangeRect(const ets_FloatVecArr& vecsA, int32 colXA, int32 colYA);
ebs_ObjectArr vfs_rangeRectArr(const ets_FloatVecArr& vecsA, int32 stepA, int32 colXA,
                               int32 colYA);
ebs_ObjectArr vfs_rangeRectArrArr(const ets_FloatVecArr& vecsA, int32 stepA, int32 colA,
                                  int32 countA);
eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecsA, const ets_FloatRect& rangeA,
                              int32 colXA, int32 colYA, int32 widthA, int32 heightA,
                              int32 darkenA);
eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecsA, const ebs_ObjectArr& rangesA,
                               int32 colA, int32 countA, int32 widthA, int32 heightA,
                               int32 darkenA);
eim_ByteImage vfs_scatterPlot(const ets_FloatVecArr& vecsA, int32 stepA,
                              const ebs_ObjectArr& rangesA, int32 colXA, int32 colYA,
                              int32 widthA, int32 heightA, int32 darkenA);
eim_ByteImage vfs_scatterPlots(const ets_FloatVecArr& vecsA, int32 stepA,
                               const ebs_ObjectArr& rangeArrsA, int32 colA, int32 countA,
                               int32 widthA, int32 heightA, int32 darkenA);

// ---- grouping, maps and statistics ----
ebs_ObjectArr vfs_vecArrArr(const ebs_ObjectCollection& samplesA);
ebs_ObjectArr vfs_vecArrArr(const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA);
// Without copying: the group vectors view the data of vecsA.
void vfs_vecArrArr(ets_FloatVecArr& vecsA, const ebs_IntArr& idsA, ebs_ObjectArr& groupsA);
ets_FloatVecArr vfs_avgVecArr(const ebs_ObjectCollection& samplesA);
ets_FloatVecArr vfs_avgVecArr(const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA);
ebs_IntArr vfs_classIdxArr(const ebs_IntArr& idsA);
ets_FloatVecArr vfs_wcVecArr(const ebs_ObjectCollection& samplesA);
void vfs_split(const ebs_ObjectCollection& samplesA, ebs_ObjectList& firstA,
               ebs_ObjectList& secondA);
ets_FloatVecArr vfs_subVecArr(const ets_FloatVecArr& vecsA, int32 sizeA, int32 startA);
void vfs_subVecArr(const ets_FloatVecArr& vecsA, int32 sizeA, int32 startA,
                   ets_FloatVecArr& outA);
ebs_ObjectArr vfs_subVecArrArr(const ebs_ObjectArr& groupsA, int32 sizeA, int32 startA);

void vfs_map(ebs_ObjectCollection& samplesA, const ets_VectorMap& mapA);
void vfs_map(ets_FloatVecArr& vecsA, const ets_VectorMap& mapA);
void vfs_map(ets_FloatVecArr& vecsA, const ebs_ObjectCollection& mapsA);
void vfs_mapAPhAbs(ebs_ObjectCollection& samplesA, const ets_FloatAlt& altA);
void vfs_normalize(ebs_ObjectCollection& samplesA);
void vfs_normalize(ets_FloatVecArr& vecsA);
float vfs_map(float valueA, float offsetA, float scaleA);
void vfs_map(ebs_ObjectCollection& samplesA, float offsetA, float scaleA, int32 indexA);
// Interval lookup: value v at table position (v - lo) x n / (hi - lo).
float vfs_map(float valueA, const ebs_FloatArr& tableA, float loA, float hiA);
ebs_FloatArr vfs_map(const ebs_FloatArr& valuesA, const ebs_FloatArr& tableA, float loA,
                     float hiA);
void vfs_map(ebs_ObjectCollection& samplesA, const ebs_FloatArr& tableA, float loA, float hiA,
             int32 indexA);
ebs_FloatArr vfs_heqMap(const ebs_FloatArr& valuesA, float loA, float hiA, int32 sizeA,
                        int32 binsA);
ets_SparseMat vfs_reverseMat(int32 nA);

void vfs_estimate(const ebs_FloatArr& histA, float loA, float hiA, float& meanA, float& widthA);
float vfs_error(const ebs_FloatArr& histA, float loA, float hiA, float meanA, float widthA);
void vfs_optimize(const ebs_FloatArr& histA, float loA, float hiA, float& meanA, float& widthA);
ets_SparseAlt vfs_isotropization(const ets_FloatVecArr& vecsA, const ebs_FloatArr* weightsA);
float vfs_igaussd(float xA);
float vfs_discrimination(const ebs_ObjectCollection& groupsA, float* withinA, float* betweenA);
float vfs_discrimination(const ets_FloatVecArr& vecsA, const ebs_IntArr& idsA, float* withinA,
                         float* betweenA);
float vfs_volSim(const ets_FloatMat& aA, const ets_FloatMat& bA);
float vfs_statSim(const ets_FloatMat& aA, const ets_FloatMat& bA);

// ---- discriminant training ----
ets_FloatVecArr vfs_mspArr(const ebs_ObjectCollection& groupsA, ebs_FloatArr* thresholdsA,
                           bool cacheMatrixA, int32 maxIterationsA);
ets_FloatAlt vfs_sdaAlt(const ebs_ObjectCollection& groupsA);
ets_FloatAlt vfs_mmdAlt(const ebs_ObjectCollection& groupsA);
ets_FloatAlt vfs_mmldaAlt(const ebs_ObjectCollection& groupsA);

#endif  // VISION_ZENDRIK_LEGACY_VFS_EVALUATION_H_
