// STRIDED_SLICE: hand-worked slices (negative indices and strides, masks,
// shrinking, clamping, empty results) for every element type; refused
// parameters.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/testing/op_runner.h"

namespace tflite {
namespace strided_slice_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testing::OpResult;
using testing::OpTensor;
using testing::RunOp;
using testing::Typed;

// In the order begin, end, shrink_axis, ellipsis, new_axis masks, offset.
struct Masks {
  // Cases build this by aggregate initialisation in field order, so {0, 1} sets only the end mask
  // and {0, 0, 3} sets shrink bits for dimensions 0 and 1.
  int begin = 0;
  int end = 0;
  int shrink = 0;
  int ellipsis = 0;
  int new_axis = 0;
  bool offset = false;
};

// The lambda captures the masks by value, so the writer stays usable after the caller's Masks is
// gone; it passes ellipsis and new_axis before shrink, unlike the struct's field order.
testing::OptionsWriter SliceOptions(const Masks& m) {
  return [m](flatbuffers::FlatBufferBuilder& fbb) {
    return CreateStridedSliceOptions(fbb, m.begin, m.end, m.ellipsis,
                                     m.new_axis, m.shrink, m.offset)
        .Union();
  };
}

// The index tensor is built as constant because the kernel refuses begin, end or strides that are
// not; a test that needs a variable one clears the flag afterwards.
OpTensor Indices(std::vector<double> values,
                 TensorType type = TensorType::INT32) {
  const int size = static_cast<int>(values.size());
  return Typed(type, {size}, std::move(values), true);
}

// Inputs hold their own flat positions, so each expected output value names the element the slice
// should pick.
std::vector<double> Iota(int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(i);
  return values;
}

// One index type is used for all three index tensors; the default empty output leaves its type and
// shape to the runner.
OpResult Slice(const OpTensor& input, std::vector<double> begin,
               std::vector<double> end, std::vector<double> strides,
               const Masks& masks, TensorType index_type = TensorType::INT32,
               const OpTensor& output = OpTensor()) {
  return RunOp(BuiltinOperator::STRIDED_SLICE,
               {input, Indices(std::move(begin), index_type),
                Indices(std::move(end), index_type),
                Indices(std::move(strides), index_type)},
               output, BuiltinOptions::StridedSliceOptions,
               SliceOptions(masks));
}

struct SliceCase {
  const char* name;
  // A position is (row-major) the flat index, e.g. element [1][2] of a 3x4 shape holds 6.
  std::vector<int> shape;  // holding 0, 1, 2, ... in order
  std::vector<double> begin, end, strides;
  Masks masks;
  std::vector<int> out_shape;
  // Flat positions in output order; for BOOL they are reduced to parity by the test before
  // comparing.
  std::vector<double> out;
};

TEST(StridedSliceTest, HandWorkedSlicesForEveryType) {
  // Worked examples: "backward to the start" has end -7 + 6 = -1, inside the backward range [-1,
  // 5], so the span 2 - (-1) = 3 gives 2, 1, 0; in "three dimensions" masks {3, 3} take dimensions
  // 0 and 1 whole, stride 2 picks rows 0 and 2, and columns 1 to 2 give a * 12 + b * 4 + c for b
  // in {0, 2}, c in {1, 2}.
  const SliceCase cases[] = {
      {"range", {6}, {1}, {3}, {1}, {}, {2}, {1, 2}},
      {"step 2", {3, 4}, {0, 1}, {3, 4}, {1, 2}, {}, {3, 2},
       {1, 3, 5, 7, 9, 11}},
      {"negative indices", {3, 4}, {-2, 0}, {0, -1}, {1, 1}, {0, 1},
       {2, 3}, {4, 5, 6, 8, 9, 10}},
      {"reversed", {6}, {0}, {0}, {-1}, {1, 1}, {6},
       {5, 4, 3, 2, 1, 0}},
      {"backward range", {6}, {4}, {1}, {-2}, {}, {2}, {4, 2}},
      {"backward to the start", {6}, {2}, {-7}, {-1}, {}, {3}, {2, 1, 0}},
      {"shrink a row", {3, 4}, {1, 0}, {2, 4}, {1, 1}, {0, 0, 1}, {4},
       {4, 5, 6, 7}},
      {"shrink to a scalar", {3, 4}, {-1, 2}, {0, 0}, {1, 1}, {0, 0, 3},
       {}, {10}},
      {"clamped bounds", {6}, {-100}, {100}, {1}, {}, {6},
       {0, 1, 2, 3, 4, 5}},
      {"empty", {6}, {3}, {1}, {1}, {}, {0}, {}},
      {"trailing dimensions whole", {2, 3, 4}, {1}, {2}, {1}, {}, {1, 3, 4},
       {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}},
      {"three dimensions", {2, 3, 4}, {0, 0, 1}, {0, 0, 3}, {1, 2, 1},
       {3, 3}, {2, 2, 2}, {1, 2, 9, 10, 13, 14, 21, 22}},
  };
  const TensorType types[] = {TensorType::FLOAT32, TensorType::INT32,
                              TensorType::INT64,   TensorType::INT16,
                              TensorType::UINT8,   TensorType::INT8,
                              TensorType::BOOL};
  // Every case runs on 7 element types with 2 index types, 14 runs each.
  for (const SliceCase& c : cases) {
    for (const TensorType type : types) {
      for (const TensorType index_type :
           {TensorType::INT32, TensorType::INT64}) {
        SCOPED_TRACE(std::string(c.name) + " " + EnumNameTensorType(type) +
                     " indices " + EnumNameTensorType(index_type));
        int count = 1;
        for (const int dim : c.shape) count *= dim;
        // Booleans hold the parity of the elements' positions.
        const auto fit = [type](std::vector<double> values) {
          if (type == TensorType::BOOL) {
            for (double& v : values) v = static_cast<int>(v) % 2;
          }
          return values;
        };
        OpTensor input = Typed(type, c.shape, fit(Iota(count)));
        OpTensor output = Typed(type);
        // The kernel refuses 8-bit tensors whose input and output quantisation differ, so both get
        // the same scale and zero point.
        if (type == TensorType::UINT8 || type == TensorType::INT8) {
          input.scales = output.scales = {0.5f};
          input.zero_points = output.zero_points = {1};
        }
        const OpResult result = Slice(input, c.begin, c.end, c.strides,
                                      c.masks, index_type, output);
        // ASSERT returns from the whole test body, so the first failing run ends the test rather
        // than only its loop iteration.
        ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
        // The shrink-to-scalar case expects an empty shape, since both dimensions are removed.
        EXPECT_EQ(result.shape, c.out_shape);
        EXPECT_THAT(result.values, ElementsAreArray(fit(c.out)));
      }
    }
  }
}

// The elements of a vector of `n` that Python's seq[start:stop:step] selects
// (a masked bound is Python's omitted one), from the language's definition
// of slice indices.
std::vector<double> PythonSlice(int n, int start, bool start_omitted,
                                int stop, bool stop_omitted, int step) {
  // Omitted bounds start at the first and stop one past the last element in the step's direction:
  // with n = 5 and step -1, start becomes 4 and stop -1, so element 0 is included.
  const auto adjust = [&](int index, bool omitted, bool is_stop) {
    if (omitted) return step < 0 ? (is_stop ? -1 : n - 1) : (is_stop ? n : 0);
    if (index < 0) {
      index += n;
      // An index still negative after adding n clamps to -1 when stepping backward (nothing before
      // it) and to 0 forward; e.g. start -7 with step -1 becomes -1 and selects nothing.
      if (index < 0) index = step < 0 ? -1 : 0;
    } else if (index >= n) {
      // Too large an index clamps to the last element when stepping backward and to one past it
      // going forward.
      index = step < 0 ? n - 1 : n;
    }
    return index;
  };
  const int first = adjust(start, start_omitted, false);
  const int last = adjust(stop, stop_omitted, true);
  std::vector<double> out;
  // The loop condition follows the step's sign; a first bound already past the last gives an empty
  // result.
  for (int i = first; step > 0 ? i < last : i > last; i += step) {
    out.push_back(i);
  }
  return out;
}

// Bounds from -7 to 7 go beyond ±n on a 5-element vector so clamping is exercised; 15 * 15 * 6 * 4
// = 5400 runs.
TEST(StridedSliceTest, MatchesPythonSlicingOnEveryIndex) {
  const int n = 5;
  const OpTensor vector = Typed(TensorType::INT32, {n}, Iota(n));
  for (int begin = -7; begin <= 7; ++begin) {
    for (int end = -7; end <= 7; ++end) {
      for (const int stride : {-3, -2, -1, 1, 2, 3}) {
        for (int masks = 0; masks < 4; ++masks) {
          // Bit 0 of the loop counter masks begin and bit 1 masks end, covering all four
          // combinations.
          const bool begin_masked = masks & 1, end_masked = masks & 2;
          const OpResult result =
              Slice(vector, {double(begin)}, {double(end)}, {double(stride)},
                    {int(begin_masked), int(end_masked)}, TensorType::INT32,
                    Typed(TensorType::INT32));
          ASSERT_EQ(result.status, kTfLiteOk) << result.errors;
          // Empty slices compare equal here too, because PythonSlice then returns an empty vector.
          ASSERT_EQ(result.values, PythonSlice(n, begin, begin_masked, end,
                                               end_masked, stride))
              << "[" << begin << ":" << end << ":" << stride << "] masks "
              << masks;
        }
      }
    }
  }
}

TEST(StridedSliceTest, RefusesWhatItCannotCompute) {
  const OpTensor matrix = Typed(TensorType::FLOAT32, {3, 4}, Iota(12));
  OpTensor variable_begin = Indices({0, 0});
  variable_begin.constant = false;
  struct ErrorCase {
    const char* name;
    std::vector<OpTensor> inputs;
    Masks masks;
    const char* message;
  };
  // Each case breaks exactly one rule; "shrink before the start" uses -5 + 4 = -1, still negative,
  // and the message reports the index as given; "too many values" gives 3 values to a rank-2
  // input, and begin is checked before end, so begin is named.
  const ErrorCase cases[] = {
      {"zero stride",
       {matrix, Indices({0, 0}), Indices({3, 4}), Indices({1, 0})}, {},
       "STRIDED_SLICE: the stride of dimension 1 is 0."},
      {"shrink outside",
       {matrix, Indices({3, 0}), Indices({4, 4}), Indices({1, 1})},
       {0, 0, 1},
       "STRIDED_SLICE: index 3 is outside dimension 0 of size 3."},
      {"shrink before the start",
       {matrix, Indices({0, -5}), Indices({3, 4}), Indices({1, 1})},
       {0, 0, 2},
       "STRIDED_SLICE: index -5 is outside dimension 1 of size 4."},
      {"ellipsis",
       {matrix, Indices({0, 0}), Indices({3, 4}), Indices({1, 1})},
       {0, 0, 0, 1},
       "STRIDED_SLICE: ellipsis_mask, new_axis_mask and offset are not "
       "supported."},
      {"too many values",
       {matrix, Indices({0, 0, 0}), Indices({1, 1, 1}), Indices({1, 1, 1})},
       {},
       "STRIDED_SLICE: the begin must be a vector of at most 2 values, one "
       "per input dimension."},
      {"unequal lengths",
       {matrix, Indices({0, 0}), Indices({1}), Indices({1, 1})}, {},
       "STRIDED_SLICE: begin, end and strides must have as many values (2, "
       "1, 2)."},
      {"variable begin",
       {matrix, variable_begin, Indices({3, 4}), Indices({1, 1})}, {},
       "STRIDED_SLICE: the begin must be a constant tensor of the model."},
      {"float strides",
       {matrix, Indices({0, 0}), Indices({3, 4}),
        Typed(TensorType::FLOAT32, {2}, {1, 1}, true)},
       {},
       "STRIDED_SLICE: the strides has type FLOAT32; supported are INT32, "
       "INT64."},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The output is left empty, so only the error path is checked.
    const OpResult result =
        RunOp(BuiltinOperator::STRIDED_SLICE, c.inputs, OpTensor(),
              BuiltinOptions::StridedSliceOptions, SliceOptions(c.masks));
    EXPECT_EQ(result.status, kTfLiteError);
    // A substring match allows the runner to add other text to the errors.
    EXPECT_THAT(result.errors, HasSubstr(c.message));
  }
}

}  // namespace
}  // namespace strided_slice_test
}  // namespace tflite
