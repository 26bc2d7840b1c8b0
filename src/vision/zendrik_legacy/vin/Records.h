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
void vin_beginRecord(esm_OutStream& outA, const ebs_Object& layerA);
void vin_beginReading(esm_InStream& inA, ebs_Object& layerA);

// A layer's record: the class header, the version, then the fields that
// fieldsA(layer, field) lists in written order, calling field with each key
// as written (padded, ending in " = ") and value (a number or anything with
// write and read): in text "{", one line per field and "}", in binary the
// values alone.
template <class Layer, class Fields>
esm_OutStream& vin_writeRecord(esm_OutStream& outA, const Layer& layerA, Fields fieldsA) {
  vin_beginRecord(outA, layerA);
  fieldsA(layerA,
          [&](const char* keyA, const auto& valueA) { ebs_writeField(outA, keyA, valueA); });
  ebs_endBlock(outA);
  return outA;
}

// Reads such a record into a copy of layerA: in binary the values in order,
// in text the block of ebs_readBlock, each pass trying the keys in written
// order, each optional. checkA(copy) refuses (ert_Error) what the layer
// cannot take; otherwise the copy is assigned to layerA, so that a refused
// record changes nothing.
template <class Layer, class Fields, class Check>
esm_InStream& vin_readRecord(esm_InStream& inA, Layer& layerA, Fields fieldsA, Check checkA) {
  vin_beginReading(inA, layerA);
  Layer layer(layerA);
  if (!inA.ascii()) {
    fieldsA(layer, [&](const char*, auto& valueA) {
      if constexpr (std::is_arithmetic_v<std::remove_reference_t<decltype(valueA)>>) {
        inA.read(valueA);
      } else {
        valueA.read(inA);
      }
    });
  } else {
    ebs_readBlock(inA, [&] {
      fieldsA(layer, [&](const char* keyA, auto& valueA) {
        const std::string key(keyA);
        ebs_readBlockField(inA, key.substr(0, key.find(" =")).c_str(), valueA);
      });
    });
  }
  checkA(layer);
  layerA = layer;
  return inA;
}

#endif  // VISION_ZENDRIK_LEGACY_VIN_RECORDS_H_
