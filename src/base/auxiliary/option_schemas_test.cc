/*
 * Pins the generated protobuf code for the keldrow, proto_compare and alteration option schemas.
 * It covers exact wire bytes, values outside an enum, oneof behaviour, enum name lookups and
 * sizes, and registration of the custom options as extensions of the descriptor option messages.
 * Expected bytes are spelled out, so a changed field number, type or encoding shows up as a
 * mismatch.
 */
#include <string>

#include "base/auxiliary/alteration_options.pb.h"
#include "base/auxiliary/comparison_options.pb.h"
#include "base/auxiliary/keldrow_annotations.pb.h"
#include "base/auxiliary/keldrow_classification.pb.h"
#include "google/protobuf/descriptor.h"
#include "google/protobuf/descriptor.pb.h"
#include "gtest/gtest.h"

namespace {

// Each int becomes one char, so bytes above 0x7F and zero bytes can be listed; building from a C
// string would stop at the first zero byte.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

TEST(KeldrowAnnotationsTest, WireBytes) {
  keldrow::Qualifier qualifier;
  qualifier.set_qualifier_flag_16(true);
  EXPECT_EQ(qualifier.SerializeAsString(), Bytes({0x80, 0x01, 0x01}));

  // 1103 = 0x44F and 1301 = 0x515 as varints: CF 08 and 95 0A.
  keldrow::AnnotationsDetails packed;
  packed.add_semantic_type(keldrow::ST_NAME);
  packed.add_semantic_type(keldrow::ST_IP_ADDRESS);
  // Both messages get the same two values yet expect different bytes, matching the packed and
  // unpacked encodings the variable names describe.
  EXPECT_EQ(packed.SerializeAsString(),
            Bytes({0x0A, 0x04, 0xCF, 0x08, 0x95, 0x0A}));
  keldrow::FieldDetails unpacked;
  unpacked.add_semantic_type(keldrow::ST_NAME);
  unpacked.add_semantic_type(keldrow::ST_IP_ADDRESS);
  EXPECT_EQ(unpacked.SerializeAsString(),
            Bytes({0x08, 0xCF, 0x08, 0x08, 0x95, 0x0A}));
  keldrow::FieldDetails parsed;
  // Reading the unpacked form back keeps both entries in order.
  ASSERT_TRUE(parsed.ParseFromString(unpacked.SerializeAsString()));
  EXPECT_EQ(parsed.semantic_type_size(), 2);
  EXPECT_EQ(parsed.semantic_type(1), keldrow::ST_IP_ADDRESS);
}

TEST(KeldrowAnnotationsTest, ValuesOutsideAnEnumStayUnknown) {
  keldrow::RetentionSpec spec;
  // The parsed value is outside the enum, so it is kept as an unknown field: has_retention_tag
  // stays false, yet reserializing returns the input unchanged.
  ASSERT_TRUE(spec.ParseFromString(Bytes({0x08, 0x02})));
  EXPECT_FALSE(spec.has_retention_tag());
  EXPECT_EQ(spec.SerializeAsString(), Bytes({0x08, 0x02}));
  // ParseFromString clears the message first, so the earlier unknown value is gone and a known
  // value sets the field normally.
  ASSERT_TRUE(spec.ParseFromString(Bytes({0x08, 0xE8, 0x07})));  // 1000
  EXPECT_EQ(spec.retention_tag(), keldrow::RT_ARCHIVAL);
}

TEST(KeldrowAnnotationsTest, EnumNames) {
  // A number with no enum value yields an empty name rather than an error.
  EXPECT_EQ(keldrow::RetentionTag_Name(2), "");
  EXPECT_EQ(keldrow::RetentionTag_Name(keldrow::RT_16_MONTHS), "RT_16_MONTHS");
  keldrow::DataFormat format;
  EXPECT_TRUE(keldrow::DataFormat_Parse("DF_URL", &format));
  EXPECT_EQ(format, keldrow::DF_URL);
  // Names must match whole, so a trailing blank fails.
  EXPECT_FALSE(keldrow::DataFormat_Parse("DF_URL ", &format));
  // The value counts pin each enum's size: adding or removing a value must update them.
  EXPECT_EQ(keldrow::SemanticType_descriptor()->value_count(), 152);
  EXPECT_EQ(keldrow::SemanticType_Name(13200), "ST_SENSITIVE_QUALITY_SIGNALS");
  EXPECT_EQ(keldrow::RetentionTag_descriptor()->value_count(), 13);
}

TEST(ComparisonOptionsTest, OneofKeepsTheLastMember) {
  proto_compare::ComparisonOptions options;
  options.set_comparison_flag_6(true);
  options.set_data_handling_policy(proto_compare::ComparisonOptions::DP_EQUAL);
  options.set_numeric_uncertainty_uint64(7);
  // Both numeric setters write the same oneof; only the last, the double, survives.
  options.set_numeric_uncertainty_double(1.5);
  options.set_repeated_field_options(proto_compare::ComparisonOptions::AS_SET);
  EXPECT_FALSE(options.has_numeric_uncertainty_uint64());
  EXPECT_EQ(options.numeric_uncertainty_case(),
            proto_compare::ComparisonOptions::kNumericUncertaintyDouble);
  // Fields 1, 4 (1.5 as a little-endian double), 5, 6.
  EXPECT_EQ(options.SerializeAsString(),
            Bytes({0x08, 0x02, 0x21, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F, 0x28, 0x01,
                   0x30, 0x01}));
  // Clearing the oneof unsets whichever member is active.
  options.clear_numeric_uncertainty();
  EXPECT_FALSE(options.has_numeric_uncertainty_double());
  EXPECT_FALSE(options.has_numeric_uncertainty_uint64());
}

TEST(ComparisonOptionsTest, EnumsAndRedaction) {
  EXPECT_EQ(proto_compare::ExcludeReason_Name(9), "ER_OPAQUE_IDENTIFIER");
  EXPECT_EQ(proto_compare::ExcludeReason_Name(10), "");
  proto_compare::TpcType type;
  EXPECT_TRUE(proto_compare::TpcType_Parse("TT_CHANGE", &type));
  EXPECT_EQ(type, proto_compare::TT_CHANGE);

  proto_compare::RedactionOptions redaction;
  EXPECT_EQ(redaction.SerializeAsString(), "");
  // After parsing, timestamp_precision reads as unset with its default, yet reserializing returns
  // the same bytes, so the parser kept them as unknown data.
  ASSERT_TRUE(redaction.ParseFromString(Bytes({0x40, 0x06})));
  EXPECT_FALSE(redaction.has_timestamp_precision());
  EXPECT_EQ(redaction.timestamp_precision(),
            proto_compare::RedactionOptions::TP_UNSPECIFIED);
  EXPECT_EQ(redaction.SerializeAsString(), Bytes({0x40, 0x06}));
}

TEST(OptionSchemasTest, CustomOptionsRegisterAndRoundTrip) {
  google::protobuf::FieldOptions options;
  options.SetExtension(keldrow::semantic_type, keldrow::ST_EMAIL_ID);
  // retention is repeated, so it is added here and read back by index.
  options.AddExtension(keldrow::retention)->set_retention_tag(keldrow::RT_WEEK);
  options.MutableExtension(proto_compare::comparison_options)
      ->set_numeric_uncertainty_uint64(3);
  options.MutableExtension(boundary_proxy::proto_modifier::alteration_options)
      ->set_alteration_value("x");
  google::protobuf::FieldOptions parsed;
  ASSERT_TRUE(parsed.ParseFromString(options.SerializeAsString()));
  EXPECT_EQ(parsed.GetExtension(keldrow::semantic_type), keldrow::ST_EMAIL_ID);
  EXPECT_EQ(parsed.GetExtension(keldrow::retention, 0).retention_tag(),
            keldrow::RT_WEEK);
  EXPECT_EQ(parsed.GetExtension(proto_compare::comparison_options)
                .numeric_uncertainty_uint64(),
            3u);
  EXPECT_EQ(parsed
                .GetExtension(boundary_proxy::proto_modifier::alteration_options)
                .alteration_value(),
            "x");

  // The options are known to the descriptor pool by number.
  const google::protobuf::DescriptorPool* pool =
      google::protobuf::DescriptorPool::generated_pool();
  // An extension is found by its extendee and number together.
  struct Case {
    const google::protobuf::Descriptor* extendee;
    int number;
    const char* name;
  };
  // 69646961 appears twice, on different extendees; a number needs to be unique only within one
  // extendee.
  const Case cases[] = {
      {google::protobuf::FieldOptions::descriptor(), 535801346,
       "boundary_proxy.proto_modifier.alteration_options"},
      {google::protobuf::FieldOptions::descriptor(), 69646961,
       "keldrow.location_qualifier"},
      {google::protobuf::MessageOptions::descriptor(), 69646961,
       "keldrow.msg_location_qualifier"},
      {google::protobuf::FileOptions::descriptor(), 525000016,
       "proto_compare.file_use_case"},
      {google::protobuf::MethodOptions::descriptor(), 520991498,
       "proto_compare.tpc_type"},
      {google::protobuf::EnumOptions::descriptor(), 525000035,
       "keldrow.enum_details"},
      {google::protobuf::EnumValueOptions::descriptor(), 268862122,
       "keldrow.classification.options"},
  };
  for (const Case& c : cases) {
    const google::protobuf::FieldDescriptor* extension =
        pool->FindExtensionByNumber(c.extendee, c.number);
    // ASSERT ends the test before a null extension is dereferenced; the streamed name says which
    // one was missing.
    ASSERT_NE(extension, nullptr) << c.name;
    EXPECT_EQ(extension->full_name(), c.name);
  }
}

}  // namespace
