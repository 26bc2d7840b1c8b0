// Pieces of the network module's records that several classes share.
#ifndef VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
#define VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_

#include <string>
#include <type_traits>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/esm/InStream.h"

// The version of every record of the module ("1.00", written number only).
constexpr int32 vin_RECORD_VERSION = 100;

// Text: object references (complete objects, quoted file names or NULL)
// appended to listA until "}" is taken; the end of the data before it is the
// parse error "'}' expected".
void vin_readReferencesToBrace(esm_InStream& inA, ebs_ObjectList& listA);

// The class header and version of a layer record, written (with "{" in
// text) or read.
// Reading returns the record's version (at most versionA).
void vin_beginRecord(esm_OutStream& outA, const ebs_Object& layerA,
                     int32 versionA = vin_RECORD_VERSION);
int32 vin_beginReading(esm_InStream& inA, ebs_Object& layerA,
                       int32 versionA = vin_RECORD_VERSION);

// A layer's record: the class header, the version, then the fields that
// fieldsA(layer, field) lists in written order, calling field with each key
// as written (padded, ending in " = ") and value (a number or anything with
// write and read): in text "{", one line per field and "}", in binary the
// values alone.
// The versioned form writes versionA; a field may name the version it
// appeared in as a third argument (field(key, value, since)).
template <class Layer, class Fields>
esm_OutStream& vin_writeRecord(esm_OutStream& outA, const Layer& layerA, int32 versionA,
                               Fields fieldsA) {
  vin_beginRecord(outA, layerA, versionA);
  fieldsA(layerA, [&](const char* keyA, const auto& valueA, int32 = 0) {
    ebs_writeField(outA, keyA, valueA);
  });
  ebs_endBlock(outA);
  return outA;
}
template <class Layer, class Fields>
esm_OutStream& vin_writeRecord(esm_OutStream& outA, const Layer& layerA, Fields fieldsA) {
  return vin_writeRecord(outA, layerA, vin_RECORD_VERSION, fieldsA);
}

// Reads such a record into a copy of layerA: in binary the values in order,
// in text the block of ebs_readBlock, each pass trying the keys in written
// order, each optional. checkA(copy) refuses (ert_Error) what the layer
// cannot take; otherwise the copy is assigned to layerA, so that a refused
// record changes nothing.
// The versioned form accepts records up to versionA; in binary a field
// that names a later version than the record's is not read (it keeps the
// value it had).
template <class Layer, class Fields, class Check>
esm_InStream& vin_readRecord(esm_InStream& inA, Layer& layerA, int32 versionA, Fields fieldsA,
                             Check checkA) {
  const int32 version = vin_beginReading(inA, layerA, versionA);
  Layer layer(layerA);
  if (!inA.ascii()) {
    fieldsA(layer, [&](const char*, auto& valueA, int32 sinceA = 0) {
      if (version < sinceA) return;
      if constexpr (std::is_arithmetic_v<std::remove_reference_t<decltype(valueA)>>) {
        inA.read(valueA);
      } else {
        valueA.read(inA);
      }
    });
  } else {
    ebs_readBlock(inA, [&] {
      fieldsA(layer, [&](const char* keyA, auto& valueA, int32 = 0) {
        const std::string key(keyA);
        ebs_readBlockField(inA, key.substr(0, key.find(" =")).c_str(), valueA);
      });
    });
  }
  checkA(layer);
  layerA = layer;
  return inA;
}
template <class Layer, class Fields, class Check>
esm_InStream& vin_readRecord(esm_InStream& inA, Layer& layerA, Fields fieldsA, Check checkA) {
  return vin_readRecord(inA, layerA, vin_RECORD_VERSION, fieldsA, checkA);
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
