#ifndef TFLITE_DELEGATES_GPU_COMMON_MODEL_H_
#define TFLITE_DELEGATES_GPU_COMMON_MODEL_H_

// The float graph through which a GPU delegate takes over nodes: values
// (tensors described by shape and type) and nodes (operations with a type
// name and attributes of any type), each value produced by at most one node
// and consumed by any number. Operation parsers (operation_parser.h) add
// nodes for the model's nodes; graph rewrites (model_transformer.h) edit
// them. Nodes and values are owned by the graph and keep their ids for life;
// pointers to them stay valid until they are deleted.
//
// There is no GPU here: the runtime offers these interfaces to the parsers
// and rewrites of the kit's custom operators, and no delegate that runs
// such a graph.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tflite/delegates/gpu/common/shape.h"
#include "tflite/delegates/gpu/common/tensor.h"
#include "util/task/status.h"

namespace tflite {
namespace gpu {

using NodeId = uint32_t;
using ValueId = uint32_t;

struct Value {
  ValueId id = 0;
  TensorRef<BHWC> tensor;
};

struct Operation {
  // The operation's type name ("reshape", "mul", a custom operation's own).
  std::string type;
  std::any attributes;
};

struct Node {
  NodeId id = 0;
  Operation operation;
};

class GraphFloat32 {
 public:
  GraphFloat32() = default;
  GraphFloat32(const GraphFloat32&) = delete;
  GraphFloat32& operator=(const GraphFloat32&) = delete;

  Node* NewNode();
  Value* NewValue();

  // Null when no node or value has the id (or it was deleted).
  Node* GetNode(NodeId id) const;
  Value* GetValue(ValueId id) const;

  // Every node and value, by id.
  std::vector<Node*> nodes() const;
  std::vector<Value*> values() const;
  // Values without a producer, and values without a consumer.
  std::vector<Value*> inputs() const;
  std::vector<Value*> outputs() const;
  bool IsGraphInput(ValueId id) const;
  bool IsGraphOutput(ValueId id) const;

  // The values a node consumes, in the order they were added, and those it
  // produces; empty for an unknown node.
  std::vector<Value*> FindInputs(NodeId id) const;
  std::vector<Value*> FindOutputs(NodeId id) const;
  // The node that produces the value, or null.
  Node* FindProducer(ValueId id) const;
  std::vector<Node*> FindConsumers(ValueId id) const;

  // Makes `node` the producer of `value`. Fails for unknown ids, a value
  // that already has a producer, or one the node consumes.
  util::Status SetProducer(NodeId node, ValueId value);
  // Makes `node` consume `value` after its other inputs. Fails for unknown
  // ids, or a value the node already consumes or produces.
  util::Status AddConsumer(NodeId node, ValueId value);
  util::Status RemoveProducer(ValueId value);
  util::Status RemoveConsumer(NodeId node, ValueId value);
  // Makes `node` read `new_value` in the place of `old_value`.
  util::Status ReplaceInput(NodeId node, ValueId old_value, ValueId new_value);
  // Deletes the node and its links to values (the values stay).
  util::Status DeleteNode(NodeId id);
  // Deletes the value and its links to nodes.
  util::Status DeleteValue(ValueId id);

 private:
  struct NodeEntry {
    std::unique_ptr<Node> node;
    std::vector<ValueId> inputs;
    std::vector<ValueId> outputs;
  };
  struct ValueEntry {
    std::unique_ptr<Value> value;
    Node* producer = nullptr;
    std::vector<NodeId> consumers;
  };

  NodeEntry* FindNodeEntry(NodeId id);
  const NodeEntry* FindNodeEntry(NodeId id) const;
  ValueEntry* FindValueEntry(ValueId id);
  const ValueEntry* FindValueEntry(ValueId id) const;

  std::vector<NodeEntry> nodes_;
  std::vector<ValueEntry> values_;
};

// Removes `node`, which has one input and one output, keeping its input:
// the consumers of its output read its input instead, and the output value
// is deleted. Fails, changing nothing, for a node of another form, a
// consumer of the output that also reads the input, or when the output is a
// graph output and others read the input (the output would be lost).
util::Status RemoveSimpleNodeKeepInput(GraphFloat32* graph, Node* node);

// Removes `node`, which has one input and one output, keeping its output:
// the producer of its input produces the output instead, and the input
// value is deleted. Fails, changing nothing, for a node of another form or
// an input that other nodes read too.
util::Status RemoveSimpleNodeKeepOutput(GraphFloat32* graph, Node* node);

}  // namespace gpu
}  // namespace tflite

#endif  // TFLITE_DELEGATES_GPU_COMMON_MODEL_H_
