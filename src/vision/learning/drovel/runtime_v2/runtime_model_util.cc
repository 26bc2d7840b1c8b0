/*
 * Binds external weight buffers to a model's weights arrays, decides whether a model's graph is
 * well formed, and compares two models in narrower and narrower aspects. SetWeightsPointers writes
 * buffer addresses into weights arrays. CheckInvariants walks the arrays, edges and operators and
 * returns a verdict. The CheckModels functions stop the process at the first difference they find.
 * The internal comparison helpers assume the counts match, so each public comparison checks its
 * counts before it indexes the second model by the first one's sizes. The dump functions build no
 * text at all unless info logging is on.
 */
#include "vision/learning/drovel/runtime_v2/runtime_model_util.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "base/logging.h"

namespace Drovel {
namespace interpreter {
namespace {

// Whether `index` names one of `num_arrays` arrays.
bool IsArrayIndex(int64_t index, size_t num_arrays) {
  // The sign test comes before the cast, so the comparison with the unsigned size_t count mixes no
  // signed and unsigned values.
  return index >= 0 && static_cast<uint64_t>(index) < num_arrays;
}

// The text of a mismatch of edge `i` of an input or output list.
std::string EdgeMismatch(const char* edge_kind, const char* model_edge,
                         size_t i, const Edge& edge_a, const Edge& edge_b) {
  // Example from a names mismatch: Output edge number 0 mismatch: model A output "out", model B
  // output "result". Names are printed even when indices were compared.
  return absl::StrCat(edge_kind, " edge number ", i, " mismatch: model A ",
                      model_edge, " \"", edge_a.name, "\", model B ",
                      model_edge, " \"", edge_b.name, "\".");
}

// Compares the arrays (or, `by_name`, the names) of two models' input or
// output edges, whose counts agree.
void CheckEdges(const std::vector<Edge>& edges_of_a,
                const std::vector<Edge>& edges_of_b, bool by_name,
                const char* edge_kind, const char* model_edge) {
  // Precondition: edges_of_b has at least as many entries as edges_of_a. Callers run
  // CheckEdgeCounts first; without it, edges_of_b[i] could read past the end.
  for (size_t i = 0; i < edges_of_a.size(); ++i) {
    const Edge& edge_a = edges_of_a[i];
    const Edge& edge_b = edges_of_b[i];
    // by_name compares only the names, otherwise only the array indices.
    if (by_name) {
      CHECK(edge_a.name == edge_b.name)
          << EdgeMismatch(edge_kind, model_edge, i, edge_a, edge_b);
    } else {
      CHECK(edge_a.index == edge_b.index)
          << EdgeMismatch(edge_kind, model_edge, i, edge_a, edge_b);
    }
  }
}

// The interface counts both structural and loose comparisons start with.
void CheckEdgeCounts(const RuntimeModel& model_a, const RuntimeModel& model_b) {
  // Back edges are only counted here. CheckModelsStructure goes on to compare their arrays;
  // CheckModelsLoosely does not.
  CHECK(model_a.inputs.size() == model_b.inputs.size());
  CHECK(model_a.outputs.size() == model_b.outputs.size());
  CHECK(model_a.rnn_back_edges.size() == model_b.rnn_back_edges.size());
}

void CheckArrayCounts(const RuntimeModel& model_a, const RuntimeModel& model_b) {
  CHECK(model_a.arrays.size() == model_b.arrays.size());
}

// Dumps are verbose messages: skipped whole when those write nothing.
bool DumpsAreOn() { return base::LogSeverityIsOn(absl::LogSeverity::kInfo); }

// The file and line reported are those of this helper, not of the dump function that called it.
void WriteDumpLine(int level, const std::string& text) {
  base::WriteLogMessage(absl::LogSeverity::kInfo, __FILE__, __LINE__, text,
                        nullptr, true, level);
}

}  // namespace

bool SetWeightsPointers(absl::Span<const BufferPointer> buffers,
                        RuntimeModel* model) {
  // An empty span changes nothing and still returns true.
  for (const BufferPointer& buffer : buffers) {
    // The range check comes first so that the array reference below is in bounds; a negative index
    // such as -1 is rejected here too.
    if (!IsArrayIndex(buffer.array_index, model->arrays.size())) {
      LOG(FATAL) << "Weights array index out of bounds: array_index="
                 << buffer.array_index;
    }
    RuntimeArray& array = model->arrays[buffer.array_index];
    if (array.storage_type != StorageType::kWeights) {
      LOG(FATAL) << "Model array is not a weights array";
    }
    if (array.data_type != buffer.data_type) {
      LOG(FATAL) << "Model and weights array data types do not match";
    }
    // This compares an element count, not a byte count. FlatSize is the product of the dims, so a
    // {4, 2} weights array needs size 8.
    if (array.shape.FlatSize() != buffer.size) {
      LOG(FATAL) << "Weights array is not of the expected size";
    }
    // The address is kept as an integer in alloc.start, as StorageType::kWeights describes;
    // alloc.end is left as it was.
    array.alloc.start = static_cast<int64_t>(
        reinterpret_cast<intptr_t>(buffer.data));
  }
  return true;
}

bool CheckInvariants(const RuntimeModel& model) {
  const size_t num_arrays = model.arrays.size();
  for (const RuntimeArray& array : model.arrays) {
    if (array.storage_type == StorageType::kInvalid) return false;
  }
  for (const std::vector<Edge>* edges : {&model.inputs, &model.outputs}) {
    for (const Edge& edge : *edges) {
      if (!IsArrayIndex(edge.index, num_arrays)) return false;
    }
  }
  for (const BackEdge& edge : model.rnn_back_edges) {
    if (!IsArrayIndex(edge.dst_state_array, num_arrays) ||
        !IsArrayIndex(edge.src_array, num_arrays)) {
      return false;
    }
  }
  // Operator edges are uint16_t, so only the upper bound can fail for them. Once this pass
  // succeeds, every index used below is in range, and the vectors indexed by array number need no
  // further checks.
  for (const Operator& op : model.operators) {
    for (int k = 0; k < op.edges.inputs_count(); ++k) {
      if (!IsArrayIndex(op.edges.input(k), num_arrays)) return false;
    }
    for (int k = 0; k < op.edges.outputs_count(); ++k) {
      if (!IsArrayIndex(op.edges.output(k), num_arrays)) return false;
    }
  }
  // These fatal checks are reached only after all range checks pass. An array-less model with any
  // edge returns false above. One with no edges and no operators stops here.
  CHECK(!model.arrays.empty());
  // Names are all or nothing: an empty list is allowed, otherwise there must be one name per
  // array.
  if (!model.array_names.empty()) {
    CHECK(model.array_names.size() == num_arrays);
  }

  // Who writes and who reads each array.
  std::vector<int> producers(num_arrays, 0);
  // Holds the last operator that writes each array, or -1 for arrays no operator writes. It is
  // read only after arrays with two or more producers have been rejected, so by then it names the
  // single writer.
  std::vector<int> producing_operator(num_arrays, -1);
  std::vector<bool> has_reader(num_arrays, false);
  for (size_t j = 0; j < model.operators.size(); ++j) {
    const OperatorEdges& edges = model.operators[j].edges;
    for (int k = 0; k < edges.outputs_count(); ++k) {
      ++producers[edges.output(k)];
      producing_operator[edges.output(k)] = static_cast<int>(j);
    }
    for (int k = 0; k < edges.inputs_count(); ++k) {
      has_reader[edges.input(k)] = true;
    }
  }
  // Arrays written from outside the operators.
  const auto produce_outside = [&producers](int index) {
    if (producers[index] != 0) return false;
    producers[index] = 1;
    return true;
  };
  for (const Edge& edge : model.inputs) {
    if (!produce_outside(edge.index)) return false;
  }
  // The state array is filled from the previous step, so it counts as produced. The source array
  // is consumed by that hand-over, so it counts as read.
  for (const BackEdge& edge : model.rnn_back_edges) {
    if (!produce_outside(edge.dst_state_array)) return false;
    has_reader[edge.src_array] = true;
  }
  // Model outputs count as read, so an operator whose only output is a model output is not a dead
  // end.
  for (const Edge& edge : model.outputs) has_reader[edge.index] = true;
  // Weights are registered last, so a weights array that an operator writes, or that is listed as
  // an input, fails here.
  for (size_t i = 0; i < num_arrays; ++i) {
    if (model.arrays[i].storage_type == StorageType::kWeights &&
        !produce_outside(static_cast<int>(i))) {
      return false;
    }
  }
  // Each array needs exactly one producer: 0 means nothing writes it, and 2 or more means
  // competing writers. In a chain of input 0, weights 1 and operator outputs 2 and 3, each array
  // counts once.
  for (const int count : producers) {
    if (count != 1) return false;
  }

  for (size_t j = 0; j < model.operators.size(); ++j) {
    const Operator& op = model.operators[j];
    bool output_read = false;
    // One read output is enough. An operator with no outputs keeps false and fails.
    for (int k = 0; k < op.edges.outputs_count(); ++k) {
      output_read = output_read || has_reader[op.edges.output(k)];
    }
    if (!output_read) return false;
    // Execution order: inputs come from outside or from earlier operators.
    for (int k = 0; k < op.edges.inputs_count(); ++k) {
      // Arrays produced outside the operators have -1 here and always pass. Reading an array
      // produced by operator j itself, or by a later one, fails. Example: swap a Conv writing 2
      // and a Relu reading 2. The Relu, now at position 0, reads an array produced by operator 1,
      // and 1 >= 0 rejects it.
      if (producing_operator[op.edges.input(k)] >= static_cast<int>(j)) {
        return false;
      }
    }
    // A Relu, Relu6 or Relu1 operator must carry the matching fused activation; operators of any
    // other type may carry any activation.
    if ((op.type == OperatorType::kRelu &&
         op.fused_activation != FusedActivation::kRelu) ||
        (op.type == OperatorType::kRelu6 &&
         op.fused_activation != FusedActivation::kRelu6) ||
        (op.type == OperatorType::kRelu1 &&
         op.fused_activation != FusedActivation::kRelu1)) {
      return false;
    }
  }
  return true;
}

void CheckModelsStructure(const RuntimeModel& model_a,
                          const RuntimeModel& model_b) {
  // Only model_a is tested for arrays; the count check that follows extends this to model_b.
  CHECK(!model_a.arrays.empty());
  CheckArrayCounts(model_a, model_b);
  // The counts are checked before CheckEdges and the loops below, because those index model_b by
  // model_a's sizes.
  CheckEdgeCounts(model_a, model_b);
  CHECK(model_a.operators.size() == model_b.operators.size());
  CheckEdges(model_a.inputs, model_b.inputs, false, "Input", "input");
  CheckEdges(model_a.outputs, model_b.outputs, false, "Output", "output");
  for (size_t i = 0; i < model_a.rnn_back_edges.size(); ++i) {
    const BackEdge& edge_a = model_a.rnn_back_edges[i];
    const BackEdge& edge_b = model_b.rnn_back_edges[i];
    CHECK(edge_a.dst_state_array == edge_b.dst_state_array)
        << "RNN back edge number " << i << " mismatch in destination.";
    CHECK(edge_a.src_array == edge_b.src_array)
        << "RNN back edge number " << i << " mismatch in source.";
  }
  // Operators are matched by position. Their types and fused activations are not compared.
  for (size_t j = 0; j < model_a.operators.size(); ++j) {
    const OperatorEdges& edges_a = model_a.operators[j].edges;
    const OperatorEdges& edges_b = model_b.operators[j].edges;
    const int inputs_a_count = edges_a.inputs_count();
    const int inputs_b_count = edges_b.inputs_count();
    const int outputs_a_count = edges_a.outputs_count();
    const int outputs_b_count = edges_b.outputs_count();
    CHECK(inputs_a_count == inputs_b_count) << "for operator " << j << ".";
    CHECK(outputs_a_count == outputs_b_count) << "for operator " << j << ".";
    for (int k = 0; k < inputs_a_count; ++k) {
      CHECK(edges_a.input(k) == edges_b.input(k))
          << "for input " << k << " of operator " << j << ".";
    }
    for (int k = 0; k < outputs_a_count; ++k) {
      CHECK(edges_a.output(k) == edges_b.output(k))
          << "for output " << k << " of operator " << j << ".";
    }
  }
}

void CheckModelsShapes(const RuntimeModel& model_a,
                       const RuntimeModel& model_b) {
  CheckArrayCounts(model_a, model_b);
  for (size_t i = 0; i < model_a.arrays.size(); ++i) {
    const RuntimeArray& array_a = model_a.arrays[i];
    const RuntimeArray& array_b = model_b.arrays[i];
    CHECK(array_a.has_shape == array_b.has_shape) << "for array " << i << ".";
    // The dimension counts are compared before the loop, so Dims(k) stays in range for array_b.
    CHECK(array_a.shape.DimensionsCount() == array_b.shape.DimensionsCount())
        << "for array " << i << ".";
    for (int k = 0; k < array_a.shape.DimensionsCount(); ++k) {
      CHECK(array_a.shape.Dims(k) == array_b.shape.Dims(k))
          << "for dimension " << k << " of array " << i << ".";
    }
  }
}

void CheckModelsWorkspace(const RuntimeModel& model_a,
                          const RuntimeModel& model_b) {
  CHECK(model_a.has_workspace == model_b.has_workspace);
  CHECK(model_a.workspace.alignment == model_b.workspace.alignment);
  CHECK(model_a.workspace.size == model_b.workspace.size);
  CheckArrayCounts(model_a, model_b);
  for (size_t i = 0; i < model_a.arrays.size(); ++i) {
    const RuntimeArray& array_a = model_a.arrays[i];
    const RuntimeArray& array_b = model_b.arrays[i];
    CHECK(static_cast<int>(array_a.data_type) ==
          static_cast<int>(array_b.data_type))
        << "for array " << i << ".";
    CHECK(static_cast<int>(array_a.storage_type) ==
          static_cast<int>(array_b.storage_type))
        << "for array " << i << ".";
    CHECK(static_cast<int>(array_a.quantization) ==
          static_cast<int>(array_b.quantization))
        << "for array " << i << ".";
    // Byte ranges are compared only for workspace arrays, since a weights array's alloc.start
    // holds a bound address. Storage types were just checked equal, so array_b is a workspace
    // array too.
    if (array_a.storage_type == StorageType::kWorkspace) {
      CHECK(array_a.alloc.start == array_b.alloc.start)
          << "for array " << i << ".";
      CHECK(array_a.alloc.end == array_b.alloc.end) << "for array " << i << ".";
    }
  }
}

// Names are compared, not indices, so models with different internals but the same named interface
// pass. Back edges are only counted.
void CheckModelsLoosely(const RuntimeModel& model_a,
                        const RuntimeModel& model_b) {
  CheckEdgeCounts(model_a, model_b);
  CheckEdges(model_a.inputs, model_b.inputs, true, "Input", "input");
  CheckEdges(model_a.outputs, model_b.outputs, true, "Output", "output");
}

// has_shape is set true whatever `from` holds.
void CopyShape(const RuntimeArray& from, RuntimeArray* to) {
  to->has_shape = true;
  to->shape = from.shape;
}

void MakeShape(std::initializer_list<int> dims, RuntimeArray* array) {
  array->has_shape = true;
  // Converts the int dims to int32_t so that RuntimeShape can be given a count and a pointer.
  const std::vector<int32_t> values(dims.begin(), dims.end());
  array->shape = tflite::RuntimeShape(static_cast<int>(values.size()),
                                      values.data());
}

// A linear scan that returns the first match, so among duplicate names the lower index wins. A
// model without names always gives -1.
int FindArrayIndex(const RuntimeModel& model, absl::string_view name) {
  for (size_t i = 0; i < model.array_names.size(); ++i) {
    if (model.array_names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// There is no default case, so a value without a case, such as 0 or 42, leaves the switch and
// reaches the fatal log.
const char* OperatorTypeName(OperatorType type) {
  switch (type) {
    case OperatorType::kConv: return "Conv";
    case OperatorType::kDepthwiseConv: return "DepthwiseConv";
    case OperatorType::kDepthToSpace: return "DepthToSpace";
    case OperatorType::kSpaceToDepth: return "SpaceToDepth";
    case OperatorType::kFullyConnected: return "FullyConnected";
    case OperatorType::kAdd: return "Add";
    case OperatorType::kMul: return "Mul";
    case OperatorType::kAveragePool: return "AveragePool";
    case OperatorType::kMaxPool: return "MaxPool";
    case OperatorType::kL2Pool: return "L2Pool";
    case OperatorType::kLocalResponseNormalization:
      return "LocalResponseNormalization";
    case OperatorType::kSoftmax: return "Softmax";
    case OperatorType::kConcatenation: return "Concatenation";
    case OperatorType::kL2Normalization: return "L2Normalization";
    case OperatorType::kLogistic: return "Logistic";
    case OperatorType::kRelu: return "Relu";
    case OperatorType::kRelu6: return "Relu6";
    case OperatorType::kRelu1: return "Relu1";
    case OperatorType::kTanh: return "Tanh";
    case OperatorType::kReshape: return "Reshape";
    case OperatorType::kSplit: return "Split";
    case OperatorType::kFakeQuant: return "FakeQuant";
    case OperatorType::kDequantize: return "Dequantize";
    case OperatorType::kCast: return "Cast";
    case OperatorType::kFloor: return "Floor";
    case OperatorType::kGather: return "Gather";
    case OperatorType::kResizeBilinear: return "ResizeBilinear";
    case OperatorType::kLstmCell: return "LstmCell";
    case OperatorType::kMinimum: return "Minimum";
    case OperatorType::kMaximum: return "Maximum";
    case OperatorType::kSpaceToBatchND: return "SpaceToBatchND";
    case OperatorType::kBatchToSpaceND: return "BatchToSpaceND";
    case OperatorType::kPad: return "Pad";
    case OperatorType::kStridedSlice: return "StridedSlice";
    case OperatorType::kMean: return "Mean";
    case OperatorType::kSub: return "Sub";
    case OperatorType::kSqueeze: return "Squeeze";
    case OperatorType::kSlice: return "Slice";
    case OperatorType::kTranspose: return "Transpose";
    case OperatorType::kLogSoftmax: return "LogSoftmax";
    case OperatorType::kTransposeConv: return "TransposeConv";
    case OperatorType::kGreater: return "Greater";
    case OperatorType::kGreaterEqual: return "GreaterEqual";
    case OperatorType::kLess: return "Less";
    case OperatorType::kLessEqual: return "LessEqual";
    case OperatorType::kSelect: return "Select";
  }
  LOG(FATAL) << "Unhandled op type " << static_cast<int>(type);
}

void LogDumpSingleOp(int level, const std::string& prefix, const Operator& op,
                     const RuntimeModel& model) {
  if (!DumpsAreOn()) return;
  // Uses the array's name when the model has names, otherwise its index as text. Since names are
  // all or nothing, the size test alone decides between the two.
  const auto array_name = [&model](int index) {
    return static_cast<size_t>(index) < model.array_names.size()
               ? model.array_names[index]
               : std::to_string(index);
  };
  // For a model without names, a Conv that reads arrays 0 and 1 and writes 2 prints as the prefix
  // followed by Conv (0, 1) -> (2).
  std::string line = prefix + OperatorTypeName(op.type) + " (";
  for (int k = 0; k < op.edges.inputs_count(); ++k) {
    line += (k > 0 ? ", " : "") + array_name(op.edges.input(k));
  }
  line += ") -> (";
  for (int k = 0; k < op.edges.outputs_count(); ++k) {
    line += (k > 0 ? ", " : "") + array_name(op.edges.output(k));
  }
  WriteDumpLine(level, line + ")");
}

// Writes one summary line, then one line per operator in execution order, all with the same
// prefix.
void LogDump(int level, const std::string& prefix, const RuntimeModel& model) {
  if (!DumpsAreOn()) return;
  WriteDumpLine(level, absl::StrCat(prefix, model.arrays.size(), " arrays, ",
                                    model.operators.size(),
                                    " operators, workspace ",
                                    model.workspace.size, " bytes"));
  for (const Operator& op : model.operators) {
    LogDumpSingleOp(level, prefix, op, model);
  }
}

void LogArrayMap(int level, const std::string& prefix,
                 const std::map<std::string, int>& array_map) {
  if (!DumpsAreOn()) return;
  // A std::map iterates in key order, so the lines come out sorted by array name.
  for (const auto& [name, index] : array_map) {
    WriteDumpLine(level, absl::StrCat(prefix, name, " -> ", index));
  }
}

}  // namespace interpreter
}  // namespace Drovel
