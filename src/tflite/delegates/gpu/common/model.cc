/*
 * Implements a float graph as two vectors of entries, one for nodes and one for values, indexed by
 * id. Each entry owns its object and keeps its links to the other side. Every link is recorded
 * twice: in a node's inputs or outputs, and in a value's producer or consumers. Each editing
 * method checks the ids and then updates both sides together, so queries can read either side.
 * Deleting resets an entry in place rather than erasing it, so ids stay equal to vector indices
 * and are never reused. The two helpers at the end remove one-input, one-output nodes by composing
 * these edit methods.
 */
#include "tflite/delegates/gpu/common/model.h"

#include <algorithm>

#include "absl/strings/str_cat.h"
#include "util/task/status_macros.h"

namespace tflite {
namespace gpu {
namespace {

template <typename T>
bool Contains(const std::vector<T>& items, T item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

template <typename T>
void Erase(std::vector<T>* items, T item) {
  // Removes every copy of the item and keeps the order of the rest.
  items->erase(std::remove(items->begin(), items->end(), item), items->end());
}

util::Status UnknownNode(NodeId id) {
  return util::NotFoundError(absl::StrCat("No node with id ", id, "."));
}

util::Status UnknownValue(ValueId id) {
  return util::NotFoundError(absl::StrCat("No value with id ", id, "."));
}

}  // namespace

Node* GraphFloat32::NewNode() {
  NodeEntry entry;
  entry.node = std::make_unique<Node>();
  // The id is the slot index: the first node gets 0, the third gets 2. Holding the Node in a
  // unique_ptr keeps returned pointers valid when nodes_ grows.
  entry.node->id = static_cast<NodeId>(nodes_.size());
  nodes_.push_back(std::move(entry));
  return nodes_.back().node.get();
}

Value* GraphFloat32::NewValue() {
  ValueEntry entry;
  entry.value = std::make_unique<Value>();
  entry.value->id = static_cast<ValueId>(values_.size());
  values_.push_back(std::move(entry));
  return values_.back().value.get();
}

GraphFloat32::NodeEntry* GraphFloat32::FindNodeEntry(NodeId id) {
  // Deleted slots keep their index but hold a null node, so an id past the end and a deleted id
  // both give null.
  return id < nodes_.size() && nodes_[id].node != nullptr ? &nodes_[id]
                                                         : nullptr;
}

const GraphFloat32::NodeEntry* GraphFloat32::FindNodeEntry(NodeId id) const {
  // Shares the lookup with the mutable overload; the result is returned as const, so nothing is
  // written through the cast.
  return const_cast<GraphFloat32*>(this)->FindNodeEntry(id);
}

GraphFloat32::ValueEntry* GraphFloat32::FindValueEntry(ValueId id) {
  return id < values_.size() && values_[id].value != nullptr ? &values_[id]
                                                            : nullptr;
}

const GraphFloat32::ValueEntry* GraphFloat32::FindValueEntry(ValueId id) const {
  return const_cast<GraphFloat32*>(this)->FindValueEntry(id);
}

Node* GraphFloat32::GetNode(NodeId id) const {
  const NodeEntry* entry = FindNodeEntry(id);
  return entry != nullptr ? entry->node.get() : nullptr;
}

Value* GraphFloat32::GetValue(ValueId id) const {
  const ValueEntry* entry = FindValueEntry(id);
  return entry != nullptr ? entry->value.get() : nullptr;
}

std::vector<Node*> GraphFloat32::nodes() const {
  std::vector<Node*> result;
  for (const NodeEntry& entry : nodes_) {
    if (entry.node != nullptr) result.push_back(entry.node.get());
  }
  return result;
}

std::vector<Value*> GraphFloat32::values() const {
  std::vector<Value*> result;
  for (const ValueEntry& entry : values_) {
    if (entry.value != nullptr) result.push_back(entry.value.get());
  }
  return result;
}

std::vector<Value*> GraphFloat32::inputs() const {
  std::vector<Value*> result;
  for (const ValueEntry& entry : values_) {
    // A value with neither a producer nor consumers is reported by both inputs() and outputs().
    if (entry.value != nullptr && entry.producer == nullptr) {
      result.push_back(entry.value.get());
    }
  }
  return result;
}

std::vector<Value*> GraphFloat32::outputs() const {
  std::vector<Value*> result;
  for (const ValueEntry& entry : values_) {
    if (entry.value != nullptr && entry.consumers.empty()) {
      result.push_back(entry.value.get());
    }
  }
  return result;
}

bool GraphFloat32::IsGraphInput(ValueId id) const {
  const ValueEntry* entry = FindValueEntry(id);
  return entry != nullptr && entry->producer == nullptr;
}

bool GraphFloat32::IsGraphOutput(ValueId id) const {
  const ValueEntry* entry = FindValueEntry(id);
  return entry != nullptr && entry->consumers.empty();
}

std::vector<Value*> GraphFloat32::FindInputs(NodeId id) const {
  std::vector<Value*> result;
  if (const NodeEntry* entry = FindNodeEntry(id)) {
    // Each stored id is resolved through GetValue, so the result follows the node's input order.
    for (const ValueId value : entry->inputs) result.push_back(GetValue(value));
  }
  return result;
}

std::vector<Value*> GraphFloat32::FindOutputs(NodeId id) const {
  std::vector<Value*> result;
  if (const NodeEntry* entry = FindNodeEntry(id)) {
    for (const ValueId value : entry->outputs) result.push_back(GetValue(value));
  }
  return result;
}

Node* GraphFloat32::FindProducer(ValueId id) const {
  const ValueEntry* entry = FindValueEntry(id);
  return entry != nullptr ? entry->producer : nullptr;
}

std::vector<Node*> GraphFloat32::FindConsumers(ValueId id) const {
  std::vector<Node*> result;
  if (const ValueEntry* entry = FindValueEntry(id)) {
    for (const NodeId node : entry->consumers) result.push_back(GetNode(node));
  }
  return result;
}

util::Status GraphFloat32::SetProducer(NodeId node, ValueId value) {
  NodeEntry* n = FindNodeEntry(node);
  ValueEntry* v = FindValueEntry(value);
  if (n == nullptr) return UnknownNode(node);
  if (v == nullptr) return UnknownValue(value);
  // Setting the same producer again succeeds without adding a second entry to the node's outputs.
  if (v->producer == n->node.get()) return util::OkStatus();
  if (v->producer != nullptr) {
    return util::AlreadyExistsError(
        absl::StrCat("Value ", value, " already has a producer."));
  }
  // A node that produced a value it also reads would form a one-node cycle.
  if (Contains(n->inputs, value)) {
    return util::InvalidArgumentError(
        absl::StrCat("Node ", node, " cannot produce value ", value,
                     ", which it consumes."));
  }
  v->producer = n->node.get();
  n->outputs.push_back(value);
  return util::OkStatus();
}

util::Status GraphFloat32::AddConsumer(NodeId node, ValueId value) {
  NodeEntry* n = FindNodeEntry(node);
  ValueEntry* v = FindValueEntry(value);
  if (n == nullptr) return UnknownNode(node);
  if (v == nullptr) return UnknownValue(value);
  // This is the mirror of the check in SetProducer, so a node never both reads and produces one
  // value.
  if (v->producer == n->node.get()) {
    return util::InvalidArgumentError(
        absl::StrCat("Node ", node, " cannot consume value ", value,
                     ", which it produces."));
  }
  if (Contains(n->inputs, value)) {
    return util::AlreadyExistsError(
        absl::StrCat("Node ", node, " already consumes value ", value, "."));
  }
  n->inputs.push_back(value);
  v->consumers.push_back(node);
  return util::OkStatus();
}

util::Status GraphFloat32::RemoveProducer(ValueId value) {
  ValueEntry* v = FindValueEntry(value);
  if (v == nullptr) return UnknownValue(value);
  if (v->producer == nullptr) {
    return util::FailedPreconditionError(
        absl::StrCat("Value ", value, " has no producer."));
  }
  // The producer's entry is found by its id; DeleteNode clears the producer links of its outputs,
  // so this id names a live node.
  Erase(&FindNodeEntry(v->producer->id)->outputs, value);
  v->producer = nullptr;
  return util::OkStatus();
}

util::Status GraphFloat32::RemoveConsumer(NodeId node, ValueId value) {
  NodeEntry* n = FindNodeEntry(node);
  ValueEntry* v = FindValueEntry(value);
  if (n == nullptr) return UnknownNode(node);
  if (v == nullptr) return UnknownValue(value);
  if (!Contains(n->inputs, value)) {
    return util::FailedPreconditionError(
        absl::StrCat("Node ", node, " does not consume value ", value, "."));
  }
  // Both sides are updated, so the link disappears from the node's inputs and from the value's
  // consumers.
  Erase(&n->inputs, value);
  Erase(&v->consumers, node);
  return util::OkStatus();
}

util::Status GraphFloat32::ReplaceInput(NodeId node, ValueId old_value,
                                        ValueId new_value) {
  NodeEntry* n = FindNodeEntry(node);
  ValueEntry* old_v = FindValueEntry(old_value);
  ValueEntry* new_v = FindValueEntry(new_value);
  if (n == nullptr) return UnknownNode(node);
  if (old_v == nullptr) return UnknownValue(old_value);
  if (new_v == nullptr) return UnknownValue(new_value);
  if (!Contains(n->inputs, old_value)) {
    return util::FailedPreconditionError(absl::StrCat(
        "Node ", node, " does not consume value ", old_value, "."));
  }
  if (new_v->producer == n->node.get() || Contains(n->inputs, new_value)) {
    return util::InvalidArgumentError(
        absl::StrCat("Node ", node, " cannot read value ", new_value,
                     " in the place of value ", old_value, "."));
  }
  // std::replace keeps the position in the node's input order: inputs [3, 5, 7] with 5 replaced by
  // 9 become [3, 9, 7].
  std::replace(n->inputs.begin(), n->inputs.end(), old_value, new_value);
  Erase(&old_v->consumers, node);
  new_v->consumers.push_back(node);
  return util::OkStatus();
}

util::Status GraphFloat32::DeleteNode(NodeId id) {
  NodeEntry* n = FindNodeEntry(id);
  if (n == nullptr) return UnknownNode(id);
  // The links are cleared before the entry is reset, because the loops read the entry's lists. The
  // value slots are indexed directly because every recorded link names a live value. Resetting
  // destroys the Node, so pointers to it dangle afterwards.
  for (const ValueId value : n->inputs) Erase(&values_[value].consumers, id);
  for (const ValueId value : n->outputs) values_[value].producer = nullptr;
  *n = NodeEntry();
  return util::OkStatus();
}

util::Status GraphFloat32::DeleteValue(ValueId id) {
  ValueEntry* v = FindValueEntry(id);
  if (v == nullptr) return UnknownValue(id);
  if (v->producer != nullptr) {
    Erase(&FindNodeEntry(v->producer->id)->outputs, id);
  }
  // As in DeleteNode, each consumer's slot is indexed directly, and the links are cleared before
  // the reset destroys the Value.
  for (const NodeId node : v->consumers) Erase(&nodes_[node].inputs, id);
  *v = ValueEntry();
  return util::OkStatus();
}

namespace {

// The one input and one output of a simple node.
util::Status SimpleNodeValues(const GraphFloat32& graph, const Node& node,
                              ValueId* input, ValueId* output) {
  // Callers get the ids through the out-parameters, which are written only on success.
  const std::vector<Value*> inputs = graph.FindInputs(node.id);
  const std::vector<Value*> outputs = graph.FindOutputs(node.id);
  if (inputs.size() != 1 || outputs.size() != 1) {
    return util::FailedPreconditionError(
        absl::StrCat("Node ", node.id,
                     " is not a simple node: it needs exactly one input and "
                     "one output."));
  }
  *input = inputs[0]->id;
  *output = outputs[0]->id;
  return util::OkStatus();
}

}  // namespace

util::Status RemoveSimpleNodeKeepInput(GraphFloat32* graph, Node* node) {
  ValueId input = 0, output = 0;
  RETURN_IF_ERROR(SimpleNodeValues(*graph, *node, &input, &output));
  const std::vector<Node*> consumers = graph->FindConsumers(output);
  // An output with no consumers is a graph output. If the node is the only reader of the input,
  // the input has no consumers once the node is gone, so it stands in as the graph output. With
  // another reader it would not, so the removal is refused.
  if (consumers.empty() && graph->FindConsumers(input).size() > 1) {
    return util::FailedPreconditionError(absl::StrCat(
        "Removing node ", node->id, " would lose the graph output ", output,
        "."));
  }
  // Such a consumer would make ReplaceInput fail partway through the edits, so this check runs
  // before anything changes.
  for (const Node* consumer : consumers) {
    const std::vector<Value*> reads = graph->FindInputs(consumer->id);
    if (std::find(reads.begin(), reads.end(), graph->GetValue(input)) !=
        reads.end()) {
      return util::FailedPreconditionError(absl::StrCat(
          "Node ", consumer->id, " reads both the input and the output of node ",
          node->id, "."));
    }
  }
  // DeleteNode destroys *node, so only the saved ids and consumer pointers are used after this. It
  // also drops the node from the input's consumers and clears the output's producer.
  RETURN_IF_ERROR(graph->DeleteNode(node->id));
  for (const Node* consumer : consumers) {
    RETURN_IF_ERROR(graph->ReplaceInput(consumer->id, output, input));
  }
  // By now every consumer reads the input and the node is gone, so the output has no links left to
  // clear.
  return graph->DeleteValue(output);
}

util::Status RemoveSimpleNodeKeepOutput(GraphFloat32* graph, Node* node) {
  ValueId input = 0, output = 0;
  RETURN_IF_ERROR(SimpleNodeValues(*graph, *node, &input, &output));
  // Only the node may read the input, because the input value is deleted below.
  if (graph->FindConsumers(input).size() != 1) {
    return util::FailedPreconditionError(
        absl::StrCat("The input ", input, " of node ", node->id,
                     " is read by other nodes too."));
  }
  // The producer is read before DeleteValue, which removes that link.
  Node* producer = graph->FindProducer(input);
  RETURN_IF_ERROR(graph->DeleteNode(node->id));
  // DeleteNode has already cleared the output's producer, and DeleteValue drops the input from the
  // producer's outputs, so SetProducer can then succeed. If the input is a graph input with no
  // producer, the output is left without one and becomes a graph input itself.
  RETURN_IF_ERROR(graph->DeleteValue(input));
  if (producer != nullptr) {
    RETURN_IF_ERROR(graph->SetProducer(producer->id, output));
  }
  return util::OkStatus();
}

}  // namespace gpu
}  // namespace tflite
