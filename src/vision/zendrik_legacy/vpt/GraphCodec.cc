/*
 * Converts a spatial graph to and from the byte form described in GraphCodec.h. Encoding scales
 * the matrix and the node coordinates into int32 values and writes each value's four bytes a plane
 * apart with vpi_int32Encode, then run-length codes the whole form. Decoding undoes the run-length
 * coding, checks the length against the node count, and reads the same planes back. graphValue is
 * the single place where scaled values are range-checked. kMatrixEntries fixes one row order for
 * both directions.
 */
#include "vision/zendrik_legacy/vpt/GraphCodec.h"

#include <cmath>
#include <vector>

#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vpi/Codec.h"

namespace {

const char* const kGraphEncode =
    "void vpt_graphEncode( const egp_SpatialGraph& graphA, ebs_ByteArr& outA )";
const char* const kGraphDecode = "ebs_ByteArr vpt_graphDecode( const egp_SpatialGraph& graphA )";

// A scaled value that must fit 32 bits: rounded (matrix) or truncated
// (positions) first.
int32 graphValue(double valueA, bool roundA) {
  // Rounding is ties to even, so 1.5 becomes 2 and 2.5 becomes 2. Truncation goes toward zero, so
  // -1.024 becomes -1.
  const double whole = roundA ? std::nearbyint(valueA) : std::trunc(valueA);
  // Written as a negated range test so that NaN, for which every comparison is false, is refused
  // as well.
  if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
    throw ert_Error("%s:\ngraph value %g does not fit the graph byte form", kGraphEncode, valueA);
  }
  return static_cast<int32>(whole);
}

// The principal matrix in row order.
float ets_Float3DMat::*const kMatrixEntries[9] = {
    &ets_Float3DMat::a11E, &ets_Float3DMat::a12E, &ets_Float3DMat::a13E,
    &ets_Float3DMat::a21E, &ets_Float3DMat::a22E, &ets_Float3DMat::a23E,
    &ets_Float3DMat::a31E, &ets_Float3DMat::a32E, &ets_Float3DMat::a33E};

}  // namespace

void vpt_graphEncode(const egp_SpatialGraph& graphA, ebs_ByteArr& outA) {
  // All refusals happen before vpi_rlEncode, the only step that writes outA, so outA is unchanged
  // on error.
  if (graphA.numberOfEdges() > 0) {
    throw ert_Error("%s:\ngraph has edges; encoding of edges not implementd", kGraphEncode);
  }
  const int32 n = graphA.numberOfNodes();
  // Four bytes for n plus four for each of the 5 n + 9 values gives 20 n + 40. For n = 2 that is
  // 80 bytes with stride 19. The sum is computed in int64 so that a large n cannot overflow before
  // the check.
  const int64 bytes = 20 * static_cast<int64>(n) + 40;
  if (bytes > 2147483647LL) {
    throw ert_Error("%s:\ngraph of %i nodes is too large", kGraphEncode, n);
  }
  const int32 stride = 5 * n + 9;
  ebs_ByteArr form(static_cast<int32>(bytes));
  vpi_int32Encode(n, form.arrPtr(), 1);
  uint8* values = form.arrPtr() + 4;
  const ets_Float3DMat& matrix = graphA.principalMat();
  for (int32 c = 0; c < 9; ++c) {
    // A matrix entry of 1.0 becomes 65536. An entry of 40000 gives about 2.6e9 and is refused.
    vpi_int32Encode(graphValue(static_cast<double>(matrix.*kMatrixEntries[c]) * 65536.0, true),
                    values + c, stride);
  }
  for (int32 i = 0; i < n; ++i) {
    const ets_Float3DVec& p = graphA.position(i);
    vpi_int32Encode(graphValue(static_cast<double>(p.xE) * 256.0, false), values + 9 + i, stride);
    vpi_int32Encode(graphValue(static_cast<double>(p.yE) * 256.0, false), values + 9 + n + i,
                    stride);
    vpi_int32Encode(graphValue(static_cast<double>(p.zE) * 256.0, false), values + 9 + 2 * n + i,
                    stride);
    vpi_int32Encode(graphA.id(i), values + 9 + 3 * n + i, stride);
    // Bit 31 is masked off so the bit field fits a non-negative int32.
    vpi_int32Encode(static_cast<int32>(graphA.groupBF(i).bits() & 0x7FFFFFFFu),
                    values + 9 + 4 * n + i, stride);
  }
  vpi_rlEncode(form, outA);
}

ebs_ByteArr vpt_graphEncode(const egp_SpatialGraph& graphA) {
  ebs_ByteArr out;
  vpt_graphEncode(graphA, out);
  return out;
}

egp_SpatialGraph vpt_graphDecode(const ebs_ByteArr& inA) {
  ebs_ByteArr form;
  vpi_rlDecode(inA, form);
  // A form shorter than 4 bytes has no count, so n = -1 sends it to the size check.
  const int32 n = form.size() >= 4 ? vpi_int32Decode(form.arrPtr(), 1) : -1;
  // int64 again, so a huge count read from corrupt bytes cannot overflow the length comparison.
  if (n < 0 || 20 * static_cast<int64>(n) + 40 != form.size()) {
    throw ert_Error("%s:\nsize mismatch", kGraphDecode);
  }
  const int32 stride = 5 * n + 9;
  const uint8* values = form.arrPtr() + 4;
  egp_SpatialGraph graph;
  ets_Float3DMat matrix;
  for (int32 c = 0; c < 9; ++c) {
    matrix.*kMatrixEntries[c] = static_cast<float>(vpi_int32Decode(values + c, stride)) / 65536.0f;
  }
  graph.principalMat(matrix);
  // The node count is set before any node is filled, so every index in the loop exists.
  graph.numberOfNodes(n);
  auto coordinate = [&](int32 cA) {
    return static_cast<float>(vpi_int32Decode(values + cA, stride)) / 256.0f;
  };
  for (int32 i = 0; i < n; ++i) {
    graph.position(
        i, ets_Float3DVec(coordinate(9 + i), coordinate(9 + n + i), coordinate(9 + 2 * n + i)));
    graph.id(i, vpi_int32Decode(values + 9 + 3 * n + i, stride));
    graph.groupBF(
        i, ebs_BitField(static_cast<uint32>(vpi_int32Decode(values + 9 + 4 * n + i, stride))));
  }
  return graph;
}

float vpt_refDistance3D(const egp_SpatialGraph& graphA) {
  return vde_RefDistance(0, 1, 0).distance3D(graphA);
}

void vpt_floatEncode(float valueA, uint8* dstA, int32 strideA) {
  vpi_floatEncode(valueA, dstA, strideA);
}

float vpt_floatDecode(const uint8* srcA, int32 strideA) { return vpi_floatDecode(srcA, strideA); }
