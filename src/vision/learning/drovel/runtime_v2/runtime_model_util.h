// Utilities over the miniature runtime's model description: binding weight
// buffers supplied from outside, checking a model's graph invariants,
// comparing two models (structure, shapes, workspace layout, interface),
// shape and name helpers, operator type names and verbose dumps.
//
// Problems that are not reported by a boolean result are programming errors:
// they stop the process with a fatal check.
#ifndef VISION_LEARNING_DROVEL_RUNTIME_V2_RUNTIME_MODEL_UTIL_H_
#define VISION_LEARNING_DROVEL_RUNTIME_V2_RUNTIME_MODEL_UTIL_H_

#include <initializer_list>
#include <map>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "vision/learning/drovel/runtime_v2/runtime_model.h"

namespace Drovel {
namespace interpreter {

// Points each buffer's weights array at the buffer's data. Stops the process
// for an array index out of range, an array that is not a weights array, or
// a data type or element count that differs from the array's. Returns true.
bool SetWeightsPointers(absl::Span<const BufferPointer> buffers,
                        RuntimeModel* model);

// Whether the model is well formed: every array has a storage type; every
// index names an array; every array has exactly one producer (an operator, a
// model input, a back edge's state or, for weights, the outside); every
// operator writes an array that something reads; operators read only arrays
// written by earlier operators or from outside; the Relu operators carry
// their own fused activation. Stops the process for a model without arrays
// or with a name count other than the array count.
bool CheckInvariants(const RuntimeModel& model);

// Fatal checks that two models agree, stopping at the first difference:
// array, edge and operator counts, edge and back-edge arrays and the arrays
// each operator reads and writes (not the operator types); ...
void CheckModelsStructure(const RuntimeModel& model_a,
                          const RuntimeModel& model_b);
// ... the shape of every array; ...
void CheckModelsShapes(const RuntimeModel& model_a,
                       const RuntimeModel& model_b);
// ... the workspace, every array's data type, storage type and
// quantization, and the byte range of every workspace array; ...
void CheckModelsWorkspace(const RuntimeModel& model_a,
                          const RuntimeModel& model_b);
// ... only the interface: input, output and back-edge counts and the names
// of the input and output edges.
void CheckModelsLoosely(const RuntimeModel& model_a,
                        const RuntimeModel& model_b);

// Gives `to` the shape of `from`.
void CopyShape(const RuntimeArray& from, RuntimeArray* to);
// Gives `array` the shape `dims`.
void MakeShape(std::initializer_list<int> dims, RuntimeArray* array);

// The index of the first array named `name`; -1 when there is none.
int FindArrayIndex(const RuntimeModel& model, absl::string_view name);

// The operator type's name ("Conv", "DepthwiseConv", ...). Stops the process
// for a value that names no type.
const char* OperatorTypeName(OperatorType type);

// Write the model, one operator of it, or a map of array names to indices,
// each line starting with `prefix`, as verbose log messages of `level`.
void LogDump(int level, const std::string& prefix, const RuntimeModel& model);
void LogDumpSingleOp(int level, const std::string& prefix, const Operator& op,
                     const RuntimeModel& model);
void LogArrayMap(int level, const std::string& prefix,
                 const std::map<std::string, int>& array_map);

}  // namespace interpreter
}  // namespace Drovel

#endif  // VISION_LEARNING_DROVEL_RUNTIME_V2_RUNTIME_MODEL_UTIL_H_
