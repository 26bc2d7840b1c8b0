// The cue, relator and collection interfaces, the module registry and the
// identity, object and external cues.
#include <initializer_list>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"
#include "vision/zendrik_legacy/evc/CompactCue.h"
#include "vision/zendrik_legacy/evc/CueArr.h"
#include "vision/zendrik_legacy/evc/FastFermi.h"
#include "vision/zendrik_legacy/evc/FloatCue.h"
#include "vision/zendrik_legacy/evc/IdCue.h"
#include "vision/zendrik_legacy/evc/Template.h"

namespace cue_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Builds a float cue with the default format 0, centre 0 and factor 20, holding the given
// components in order.
evc_FloatCue floatCue(std::initializer_list<float> valuesA) {
  evc_FloatCue cue;
  cue.vector().size(static_cast<int32>(valuesA.size()), false);
  int32 i = 0;
  for (float value : valuesA) cue.vector()[i++] = value;
  return cue;
}

// Copies each float cue into a new cue array, in the same order.
evc_CueArr cueArr(std::initializer_list<evc_FloatCue> cuesA) {
  evc_CueArr arr;
  arr.objectArr().size(static_cast<int32>(cuesA.size()), false);
  int32 i = 0;
  for (const evc_FloatCue& cue : cuesA) arr.objectArr()[i++] = cue;
  return arr;
}

// One-component float cues: d = +1 against (1) gives fastFermi(20), -1 gives
// fastFermi(-20).
const float kHigh = evc_fastFermi(20.0f);
// Under the defaults, the dot product of (1) with (1) is 1, and fastFermi((1 - 0) × 20) gives
// kHigh; (1) with (-1) gives d = -1 and kLow.
const float kLow = evc_fastFermi(-20.0f);

class CueTest : public testing::Test {
 protected:
  // The registry is filled once for the whole suite; the first test checks that a second call
  // leaves it unchanged.
  static void SetUpTestSuite() { evc_init(); }
};

TEST_F(CueTest, RegistryCreatesTheBuiltClasses) {
  evc_init();  // a second call does nothing
  // The registry reports 29 classes after evc_init.
  EXPECT_EQ(evc_numberOfClasses(), 29);
  for (uint32 id : {0x15004u, 0x15007u, 0x15009u, 0x1500Au, 0x1500Bu, 0x1500Fu, 0x15010u,
                    0x15011u, 0x15012u, 0x15013u, 0x15014u, 0x15015u, 0x1501Bu, 0x1501Cu}) {
    ebs_ObjectPtr object;
    object.adopt(evc_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  // A registered but abstract class is refused differently from an unregistered id; the two
  // messages below show the difference.
  EXPECT_EQ(ebs_errorOf([] { evc_create(0x15001); }),
            "ert_Error ebs_Object* evc_create( uint32 classIdA ): creation of class 'evc_Cue' is "
            "disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { evc_create(0x1501D); }),
            "ert_Error ebs_Object* evc_create( uint32 classIdA ): cannot create class of type "
            "number '86045' class is not registred");
  evc_CuePtr cue;
  // Index 15 of the class table holds the float cue's class, and index 4 holds evc_Relator, which
  // the typed pointer refuses because it is not a cue.
  cue.create(evc_classIdArrG[15]);
  EXPECT_EQ(cue->pid().id(), 0x1500Fu);
  EXPECT_EQ(ebs_errorOf([&] { cue.create(evc_classIdArrG[4]); }),
            "ert_Error evc_CuePtr& evc_CuePtr::create( const ebs_ClassId& classIdA ): classIdA "
            "'evc_Relator' is not a cue");
  evc_CueCollectionPtr collection;
  ebs_ObjectPtr floatObject;
  floatObject.adopt(new evc_FloatCue());
  // A collection pointer refuses an object that is a cue but not a collection.
  EXPECT_EQ(ebs_errorOf([&] { collection = floatObject; }),
            "ert_Error evc_CueCollectionPtr& evc_CueCollectionPtr::operator=( const "
            "ebs_ObjectPtr& objectPtrA ): cannot assign pointer to 'evc_FloatCue'");
  collection.create(evc_classIdArrG[7]);
  EXPECT_EQ(collection->size(), 0);
}

TEST_F(CueTest, InterfaceDefaultsNameTheFunctionAndClass) {
  evc_ObjectCue object;
  // The base interface defaults: an all-ones format id, score -1, no export words and no
  // transform.
  EXPECT_EQ(object.formatId(), 0xFFFFFFFFu);
  EXPECT_EQ(object.score(), -1.0f);
  EXPECT_EQ(object.exportArrSize(), 0);
  EXPECT_TRUE(object.createTrafo(1).null());
  // Functions a cue does not support raise errors naming both the function and the concrete class.
  EXPECT_EQ(ebs_errorOf([&] { object.score(1.0f); }),
            "ert_Error void evc_Cue::score( float scoreA ):\nFunction is not available for "
            "evc_ObjectCue.\n");
  uint32 word = 0;
  EXPECT_EQ(ebs_errorOf([&] { object.exportArr(&word, 1); }),
            "ert_NotImplementedError int32 evc_Cue::exportArr( uint32* arrA, int32 arrSizeA ) "
            "const:\nFunction is not implemented in 'evc_ObjectCue'\n");
  EXPECT_EQ(ebs_errorOf([&] { object.sim(evc_FloatCue()); }),
            "ert_NotImplementedError float evc_Cue::sim( const evc_Cue& cueA ) const: cue "
            "'evc_ObjectCue' cannot compute similarity to 'evc_FloatCue'; function is not "
            "implemented");
  ets_Float2DVec d;
  EXPECT_THAT(ebs_errorOf([&] { object.disp(object, d); }), HasSubstr("cannot compute disparity"));
  ets_FloatVec v;
  EXPECT_THAT(ebs_errorOf([&] { object.vec(object, v); }),
              HasSubstr("cannot compute vector relation"));

  evc_Relator relator;
  // The base relator accepts any cue class for cue1 but rejects a non-cue class such as
  // evc_Relator for cue2.
  EXPECT_TRUE(relator.cue1(evc_classIdArrG[16]));
  EXPECT_FALSE(relator.cue2(evc_classIdArrG[4]));
  EXPECT_EQ(relator.clustererPtr(), nullptr);
  EXPECT_EQ(relator.cueFormatId(), 0xFFFFFFFFu);
  EXPECT_FALSE(relator.simIsThreadSafe());
  EXPECT_FALSE(relator.needsParent());
  // The base relator's sim gives the same value as the cue's own sim, whichever side calls it.
  EXPECT_EQ(relator.sim(floatCue({1}), floatCue({1})), kHigh);
  EXPECT_EQ(floatCue({1}).sim(floatCue({-1}), relator), kLow);
  EXPECT_EQ(ebs_errorOf([&] { relator = static_cast<const ebs_Object&>(object); }),
            "ert_Error ebs_Object& evc_Relator::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'evc_ObjectCue&' into 'evc_Relator&'");
}

TEST_F(CueTest, CollectionsPairElementWise) {
  evc_CueArr three = cueArr({floatCue({1}), floatCue({1}), floatCue({1})});
  evc_CueArr five =
      cueArr({floatCue({1}), floatCue({1}), floatCue({-1}), floatCue({-1}), floatCue({-1})});
  // Collections of different sizes are paired over the shorter one: (1,1),(1,1),(1,-1) gives
  // (kHigh + kHigh + kLow) / 3.
  EXPECT_EQ(three.sim(five), (kHigh + kHigh + kLow) / 3.0f);
  // An empty collection on either side gives similarity 0.
  EXPECT_EQ(three.sim(evc_CueArr()), 0.0f);
  EXPECT_EQ(evc_CueArr().sim(five), 0.0f);
  // A single cue is compared with every element: two matches and three opposites over five.
  EXPECT_EQ(five.sim(floatCue({1})), (kHigh + kHigh + kLow + kLow + kLow) / 5.0f);
  ets_Float2DVec d(3.0f, 4.0f);
  // With an empty collection, disp returns 0 and also sets the preset vector (3, 4) to zero.
  EXPECT_EQ(three.disp(evc_CueArr(), d), 0.0f);
  EXPECT_EQ(d.xE, 0.0f);
  EXPECT_EQ(d.yE, 0.0f);
  EXPECT_TRUE(evc_CueArr().createTrafo(0).null());

  ets_Float2DVecArr vecs;
  ebs_FloatArr sims;
  // The dispArr call with a three-element argument against the five-element collection raises
  // ert_RangeError.
  EXPECT_THROW(five.dispArr(three, vecs, sims), ert_RangeError);

  evc_CueCollectionRelator relator;
  // One cue against each element of the collection, in order.
  relator.simArr(floatCue({1}), five, sims);
  EXPECT_THAT(std::vector<float>(sims.arrPtr(), sims.arrPtr() + sims.size()),
              ElementsAre(kHigh, kHigh, kLow, kLow, kLow));
  evc_IdCue id;
  id = floatCue({-1});
  // The identity cue holds (-1), so its first comparison against a (1) element gives kLow.
  relator.simArrIgnoreId(id, three, five, sims);
  EXPECT_EQ(sims.size(), 3);
  EXPECT_EQ(sims[0], kLow);
  // The overload without a second collection is not available in this relator class.
  EXPECT_EQ(ebs_errorOf([&] { relator.simArrIgnoreId(id, three, sims); }),
            "ert_NotImplementedError ebs_FloatArr& evc_CueCollectionRelator::simArrIgnoreId(): "
            "not available in evc_CueCollectionRelator");

  evc_ArrRelator arrRelator;
  arrRelator.sim(floatCue({1}), five.objectArr(), sims);
  EXPECT_EQ(sims.size(), 5);
  EXPECT_EQ(sims[4], kLow);
  ebs_ObjectArr mixed;
  mixed.size(1, false);
  mixed[0] = ebs_IntObj(3);
  // An array element that is not a cue, here a number object, is refused.
  EXPECT_THAT(ebs_errorOf([&] { arrRelator.sim(floatCue({1}), mixed, sims); }),
              HasSubstr("not a cue"));
  EXPECT_TRUE(arrRelator == evc_ArrRelator());
  ebs_expectRoundTrip(arrRelator);
  // The relator's text record is only its class header and version.
  EXPECT_EQ(ebs_recordOf(arrRelator, esm_IO_ASCII), "evc_ArrRelator 1.00\n");
}

TEST_F(CueTest, RelatorTemplateChecks) {
  evc_CompactCue cue;
  evc_FloatCue source;
  source.vector().size(300, false);
  for (int32 i = 0; i < 300; ++i) source.vector()[i] = 0.01f * (i % 17);
  // A 300-component cue is compacted so the exported template has a size word of at least 512,
  // which the later size test shows is the lower bound.
  cue.create(source, 16);
  std::vector<uint32> t(cue.exportArrSize());
  cue.exportArr(t.data(), static_cast<int32>(t.size()));
  ASSERT_GE(t[0], 512u);
  evc_Relator relator;
  // A sound template needs no repair, and isConsistent leaves the report untouched when it
  // succeeds.
  EXPECT_EQ(relator.repair(t.data()), 0);
  ebs_String report = "untouched";
  EXPECT_TRUE(relator.isConsistent(t.data(), &report));
  EXPECT_EQ(std::string(report.cStr()), "untouched");
  // A single bit flip breaks the checksum. repair is then checked for its returned count, and the
  // template must stay unchanged.
  t[15] ^= 1;
  std::vector<uint32> before = t;
  EXPECT_EQ(relator.repair(t.data(), 7), 10);
  EXPECT_EQ(t, before);
  EXPECT_FALSE(relator.isConsistent(t.data(), &report));
  EXPECT_EQ(std::string(report.cStr()), "Suspect corruption: Checksum test failed\n");
  // A null template is reported rather than raising.
  EXPECT_FALSE(relator.isConsistent(nullptr, &report));
  EXPECT_EQ(std::string(report.cStr()), "Template pointer is NULL\n");

  // A sound template with a size word of 511 bytes: the size is refused
  // before the checksum; at 512 the checksum decides.
  std::vector<uint32> sized(128, 0);
  for (uint32 size : {511u, 512u}) {
    sized[0] = size;
    // The checksum word is cleared before summing, so its old value does not enter its own sum.
    sized[1] = 0;
    sized[1] = ~evc_wordSum(sized.data(), static_cast<int32>(size / 4));
    // evc_consistent accepts both sizes; only the relator's isConsistent adds the 512-byte
    // minimum.
    EXPECT_TRUE(evc_consistent(sized.data())) << size;
    bool ok = relator.isConsistent(sized.data(), &report);
    EXPECT_EQ(ok, size == 512) << size;
    if (size == 511) {
      EXPECT_EQ(std::string(report.cStr()),
                "Suspect corruption: Template header contains incorrect size value.\n");
    }
  }
  EXPECT_FALSE(evc_consistent(nullptr));
  // evc_consistent refuses each of these size words.
  for (uint32 size : {0u, 3u, 262144u}) {
    sized[0] = size;
    EXPECT_FALSE(evc_consistent(sized.data())) << size;
  }
}

TEST_F(CueTest, ReconstructionReusesAHeldCue) {
  evc_CompactCue cue;
  cue.create(floatCue({0.5f, -0.25f}), 8);
  std::vector<uint32> t(cue.exportArrSize());
  cue.exportArr(t.data(), static_cast<int32>(t.size()));
  ebs_ObjectRef ref;
  // The reconstructed cue lives in ref, so a second call with the same template returns the same
  // object.
  evc_Cue& first = evc_reconstructCue(ref, t.data(), static_cast<int32>(t.size()));
  EXPECT_EQ(first.pid().id(), 0x15010u);
  evc_Cue& second = evc_reconstructCue(ref, t.data(), static_cast<int32>(t.size()));
  EXPECT_EQ(&first, &second);
  // A size argument that does not match the template's size word is refused as corrupt.
  EXPECT_THAT(ebs_errorOf([&] { evc_reconstructCue(ref, t.data(), 3); }),
              HasSubstr("size mismatch - template is corrupt"));
  std::vector<uint32> bad = t;
  bad[1] = 0xFFFFFFF0u;
  EXPECT_THAT(ebs_errorOf([&] { evc_reconstructCue(ref, bad.data(), 11); }),
              HasSubstr("invalid class id - template is corrupt"));
  // A valid class id that is not a cue class is refused as well, and the message names the class.
  bad[1] = 0x15004;
  EXPECT_THAT(ebs_errorOf([&] { evc_reconstructCue(ref, bad.data(), 11); }),
              HasSubstr("invalid template object (evc_Relator) - template is corrupt"));
}

TEST_F(CueTest, IdentityObjectAndExternalCues) {
  evc_CompactCue compact;
  compact.create(floatCue({1, 0, 0}), 8);
  evc_IdCue id;
  id.id(7);
  // Assigning a cue to an identity cue keeps its id and wraps the cue, so sim and formatId come
  // from the wrapped cue.
  id = compact;
  EXPECT_EQ(id.id(), 7);
  EXPECT_EQ(id.sim(compact), compact.sim(compact));
  EXPECT_EQ(id.formatId(), compact.formatId());
  EXPECT_EQ(ebs_errorOf([&] { id.create(evc_classIdArrG[4]); }),
            "ert_Error evc_Cue& evc_IdCue::create( const ebs_ClassId& pidA ): 'evc_Relator' is "
            "not evc_Cue");
  ebs_ObjectPtr back = ebs_expectRoundTrip(id);
  EXPECT_EQ(static_cast<const evc_IdCue&>(*back).id(), 7);
  EXPECT_THAT(ebs_recordOf(id, esm_IO_ASCII),
              HasSubstr("evc_IdCue evc_IdCue version = 1.00\nid = 7\ncue collection ref = "
                        "ebs_ObjectRef to evc_CompactCue"));
  // An identity cue holding no cue raises an error when compared.
  EXPECT_THAT(ebs_errorOf([] { evc_IdCue().sim(evc_FloatCue()); }), HasSubstr("ert_Error"));

  evc_ObjectCue object;
  object.objRef() = ebs_IntObj(12);
  ebs_expectRoundTrip(object);
  EXPECT_THAT(ebs_errorOf([&] { object.sim(object); }), HasSubstr("cannot compute similarity"));

  std::vector<uint32> t(compact.exportArrSize());
  compact.exportArr(t.data(), static_cast<int32>(t.size()));
  evc_ExtCue ext;
  ext.templatePtr(t.data());
  evc_ExtCue copy(ext);
  // A copied external cue does not take over the template pointer, so it must be set again.
  EXPECT_EQ(copy.templatePtr(), nullptr);
  copy.templatePtr(t.data());
  EXPECT_EQ(ext.sim(copy), evc_sim(t.data(), t.data()));
  ebs_expectRoundTrip(ext);

  evc_ExtRelator relator;
  EXPECT_EQ(relator.sim(ext, copy), ext.sim(copy));
  // Without an inner relator, the image stamp of any cue is 0. Once an inner relator is set, the
  // stamp demands an external cue.
  EXPECT_EQ(relator.imageStamp(floatCue({1})), 0u);
  EXPECT_EQ(ebs_errorOf([&] { relator.isConsistent(t.data(), nullptr); }),
            "ert_Error bool evc_ExtRelator::isConsistent( const void* templatePtrA, ebs_String* "
            "reportPtrA ) const;\t\n:deep consistency check not supported");
  evc_CompactCueRelator inner;
  inner.simMap(evc_SM_RAW_SIM);
  relator.relator(&inner);
  // With an inner relator, sim uses the inner relator on the two templates instead of evc_sim.
  EXPECT_EQ(relator.sim(ext, copy), inner.sim(t.data(), static_cast<int32>(t.size()), t.data(),
                                              static_cast<int32>(t.size())));
  EXPECT_EQ(ebs_errorOf([&] { relator.imageStamp(floatCue({1})); }),
            "ert_Error uint32 evc_ExtRelator::imageStamp( const evc_Cue& cueA ) const:\n cueA is "
            "'evc_FloatCue' but must be evc_ExtCue");
  // The inner relator's answer: a template this small fails its size test.
  EXPECT_FALSE(relator.isConsistent(t.data(), nullptr));
  static float context = 0.25f;
  relator.simCallback(
      [](void* contextA, const uint32*, const uint32*) { return *static_cast<float*>(contextA); },
      &context);
  // A sim callback takes precedence over the inner relator and receives the stored context
  // pointer.
  EXPECT_EQ(relator.sim(ext, copy), 0.25f);
  evc_ExtRelator copied(relator);
  // A copied relator keeps the callback and its context.
  EXPECT_EQ(copied.sim(ext, copy), 0.25f);
  ebs_expectRoundTrip(copied);
}

}  // namespace
}  // namespace cue_test
