/*
 * Tests the Cord sink and reader. ChunkData lists the data pointers of a Cord's chunks, so equal
 * lists show that storage was shared rather than copied. RecordingSink counts copied appends and
 * records the addresses of the external memory it receives, which shows the path CopyTo took for
 * each fragment.
 */
#include "strings/cord_stream.h"

#include <string>
#include <vector>

#include "absl/strings/cord_test_helpers.h"
#include "gtest/gtest.h"
#include "strings/bytestream.h"

namespace cord_stream_test {

std::vector<const char*> ChunkData(const absl::Cord& cord) {
  std::vector<const char*> data;
  for (absl::string_view chunk : cord.Chunks()) data.push_back(chunk.data());
  return data;
}

// Records how bytes arrive: copied or as external memory.
class RecordingSink : public TESSELOx_strings::ByteSink {
 public:
  using ByteSink::Append;
  void Append(const char* bytes, size_t n) override {
    text.append(bytes, n);
    ++copies;
  }
  // Releases at once after copying, so the heap Cord that CopyTo passes is freed within this call.
  void AppendExternalMemory(absl::string_view data, void* arg,
                            void (*release)(void*)) override {
    text.append(data.data(), data.size());
    external.push_back(data.data());
    release(arg);
  }
  // Same minimum as the Cord sink: a 600-byte fragment qualifies and 4-byte ones do not.
  size_t MinAppendExternalMemoryLength() const override { return 512; }

  std::string text;
  int copies = 0;
  std::vector<const char*> external;
};

TEST(CordByteSinkTest, AppendsAndTakesExternalMemory) {
  absl::Cord cord;
  {
    TESSELOx_CordByteSink sink(&cord);
    sink.Append("abc");
    sink.Append("de", 2);
    // Static, so the capture-less lambda can count releases and still convert to a function
    // pointer.
    static int released = 0;
    std::string* owned = new std::string(600, 'x');
    sink.AppendExternalMemory(*owned, owned, [](void* p) {
      delete static_cast<std::string*>(p);
      ++released;
    });
    EXPECT_EQ(sink.MinAppendExternalMemoryLength(), 512u);
    EXPECT_EQ(sink.GetTypeId(),
              TESSELOx_strings::TypeId::Of<TESSELOx_CordByteSink>());
    EXPECT_NE(sink.GetTypeId(),
              TESSELOx_strings::TypeId::Of<TESSELOx_strings::StringByteSink>());
    // 3 + 2 + 600 bytes.
    EXPECT_EQ(cord.size(), 605u);
    EXPECT_EQ(released, 0);
    // The external string is freed only when Clear drops the Cord's last reference to it.
    cord.Clear();
    EXPECT_EQ(released, 1);
  }
  std::string s;
  TESSELOx_strings::StringByteSink string_sink(&s);
  string_sink.AppendExternalMemory("xyz", nullptr, [](void*) {});
  EXPECT_EQ(s, "xyz");
}

TEST(CordReaderTest, ReadsAcrossFragments) {
  const absl::Cord cord = absl::MakeFragmentedCord({"abc", "defg", "h"});
  TESSELOx_CordReader reader(cord);
  EXPECT_EQ(reader.Available(), 8u);
  EXPECT_EQ(reader.Peek(), "abc");
  reader.Skip(2);
  EXPECT_EQ(reader.Peek(), "c");
  absl::string_view fragment;
  ASSERT_TRUE(reader.ReadFragment(&fragment));
  EXPECT_EQ(fragment, "c");
  char buf[4];
  reader.ReadN(4, buf);
  EXPECT_EQ(std::string(buf, 4), "defg");
  uint32_t word = 0;
  // Only one byte is left, so Read32 fails and consumes nothing.
  EXPECT_FALSE(reader.Read32(&word));
  EXPECT_EQ(reader.Available(), 1u);
  ASSERT_TRUE(reader.ReadFragment(&fragment));
  EXPECT_FALSE(reader.ReadFragment(&fragment));
  EXPECT_EQ(reader.Peek(), "");
  reader.Skip(5);  // at the end already
  EXPECT_EQ(reader.Available(), 0u);

  const absl::Cord numbers =
      absl::MakeFragmentedCord({"\x01\x02", "\x03\x04\x05\x06\x07\x08"});
  TESSELOx_CordReader words(numbers);
  // The word spans both fragments; the expected value assumes a little-endian machine.
  ASSERT_TRUE(words.Read32(&word));
  EXPECT_EQ(word, 0x04030201u);
  uint64_t wide = 0;
  // Four bytes remain, fewer than eight, so Read64 fails and they stay unread.
  EXPECT_FALSE(words.Read64(&wide));
  EXPECT_EQ(words.Available(), 4u);

  TESSELOx_CordReader skipping(cord);
  skipping.Skip(5);
  EXPECT_EQ(skipping.Peek(), "fg");
  skipping.Skip(100);
  EXPECT_EQ(skipping.Available(), 0u);

  TESSELOx_CordReader overrun(cord);
  // Asking for 9 bytes when 8 are available trips the CHECK in ReadN.
  EXPECT_DEATH(overrun.ReadN(9, buf), "Check failed");
}

TEST(CordReaderTest, ReadCordSharesLargePieces) {
  const std::string big1(600, 'a');
  const std::string big2(700, 'b');
  const absl::Cord cord = absl::MakeFragmentedCord({big1, big2, "tail"});
  const std::vector<const char*> source = ChunkData(cord);

  TESSELOx_CordReader reader(cord);
  EXPECT_EQ(reader.ReadCord(0), absl::Cord());
  const absl::Cord first = reader.ReadCord(600);
  EXPECT_EQ(first, big1);
  EXPECT_EQ(ChunkData(first), std::vector<const char*>{source[0]});
  const absl::Cord small = reader.ReadCord(10);
  EXPECT_EQ(small, std::string(10, 'b'));
  // Clamped to the 694 bytes left: 690 of 'b' and "tail".
  const absl::Cord rest = reader.ReadCord(5000);  // logs an overrun
  EXPECT_EQ(rest, big2.substr(10) + "tail");
  EXPECT_EQ(reader.Available(), 0u);

  TESSELOx_CordReader whole(cord);
  const absl::Cord copy = whole.ReadCord(cord.size());
  // ReadCord of the whole size returns the Cord itself, so every chunk is shared.
  EXPECT_EQ(ChunkData(copy), source);
  EXPECT_EQ(whole.Available(), 0u);
}

TEST(CordReaderTest, CopyToSharesWhereTheSinkAllows) {
  const std::string big(600, 'a');
  const absl::Cord cord = absl::MakeFragmentedCord({"head", big, "tail"});
  const std::vector<const char*> source = ChunkData(cord);

  absl::Cord out;
  TESSELOx_CordByteSink cord_sink(&out);
  TESSELOx_CordReader to_cord(cord);
  // A Cord sink takes the whole range as one sub-Cord and keeps every source chunk.
  to_cord.CopyTo(&cord_sink, cord.size());
  EXPECT_EQ(out, cord);
  EXPECT_EQ(ChunkData(out), source);

  RecordingSink recorder;
  TESSELOx_CordReader to_recorder(cord);
  // For 611 bytes, "head" and "tail" are copied and the 600-byte fragment goes as external memory.
  // The 3 bytes that do not exist log an error.
  to_recorder.CopyTo(&recorder, cord.size() + 3);  // logs an overrun
  EXPECT_EQ(recorder.text, "head" + big + "tail");
  EXPECT_EQ(recorder.external, std::vector<const char*>{source[1]});
  EXPECT_EQ(recorder.copies, 2);

  // Below the sharing threshold everything is copied.
  RecordingSink small;
  TESSELOx_CordReader short_copy(cord);
  // 100 is below the threshold of 512, so even the part taken from the large fragment is copied;
  // 508 of the 608 bytes remain.
  short_copy.CopyTo(&small, 100);
  EXPECT_EQ(small.text, "head" + big.substr(0, 96));
  EXPECT_TRUE(small.external.empty());
  EXPECT_EQ(short_copy.Available(), cord.size() - 100);
}

}  // namespace cord_stream_test
