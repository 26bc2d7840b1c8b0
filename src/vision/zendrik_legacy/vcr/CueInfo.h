// The working set of the clustering module (v_Clusterer, library 0x431).
//
// A clustering call turns the caller's evc_CueInfoArr into a working set:
// one vcr_CueInfo record per selected template, sorted into contiguous repel
// groups, with the table of the caller's cluster ids and the relator that
// compares the templates. The clusterers run on the records and write their
// results back to the caller's array through each record's source index.
//
// - vcr_hashDigest: the 32-bit digest (a linear congruential step per value)
//   from which records, working sets and jobs derive their identity.
// - vcr_Callback: one part of a piece of work, handed out by a thread pool.
// - vcr_CueInfo (0x431003): the working record of one template. Its fields
//   are public: the clustering steps read and write them directly.
// - vcr_CueInfoBase (0x431004): the records, "src id frq" (every non-zero
//   input cluster id of the caller's array with its count; its keys in
//   ascending order are the table of working cluster index -> caller id),
//   and the relator (not owned).
//
// Repel and attract groups: templates of one repel group never share a
// cluster unless they share an attract group too; templates of one attract
// group compare one higher. Ids that occur once are dropped.
//
// Records (short version header 1.00): vcr_CueInfo text "{", one "key =
// value" line per field ("id", "density", "pool to cluster sim", "best
// sim", "best idx", "repel id", "attract id", "source index",
// "confidence"), "}"; binary the nine values. vcr_CueInfoBase text "{",
// "src id frq = " and the set, "size = " N, the N records, "}"; binary the
// set, N and the records. Template pointers and the relator are not stored.
#ifndef VISION_ZENDRIK_LEGACY_VCR_CUE_INFO_H_
#define VISION_ZENDRIK_LEGACY_VCR_CUE_INFO_H_

#include "vision/zendrik_legacy/ebs/Int64Arr.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/evc/Clusterer.h"
#include "vision/zendrik_legacy/evc/Cue.h"

// hashA * 1664525 + valueA + 1013904223, modulo 2^32.
uint32 vcr_hashDigest(uint32 hashA, uint32 valueA);
// The digest folded over the characters of the text, each taken as a
// signed byte; an empty text leaves hashA.
uint32 vcr_hashDigest(uint32 hashA, const ebs_String& textA);

// Computes part partA of partsA of a piece of work.
class vcr_Callback {
 public:
  virtual ~vcr_Callback() {}
  virtual void callback(int32 partA, int32 partsA) = 0;
};

// The entries of an evc_CueInfoArr that a working set takes.
enum vcr_IdInclusionMode : int32 {
  vcr_ALL_IDS = 0,    // every entry
  vcr_EMPTY_IDS = 1,  // the entries without an input cluster id
  vcr_VALID_IDS = 2,  // the entries with one
};

class vcr_CueInfo : public ebs_Object {
 public:
  vcr_CueInfo() {}
  vcr_CueInfo(const vcr_CueInfo& infoA) : ert_RefCounter(), ebs_Object(infoA) { *this = infoA; }
  explicit vcr_CueInfo(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_CueInfo() override {}

  // Accepts vcr_CueInfo only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_CueInfo.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The template pointer and the nine values.
  virtual vcr_CueInfo& operator=(const vcr_CueInfo& infoA);

  // Density, pool to cluster sim and best sim 0, best idx -1.
  void reset();
  // The relator's similarity of the two templates, plus 1 within one
  // attract group, 0 (the relator not asked) within one repel group.
  float sim(const evc_Relator& relatorA, const vcr_CueInfo& otherA) const;
  // The digests of the record's groups and position, of its template, and
  // of both.
  uint32 infoHash() const;
  uint32 tmplHash() const;
  uint32 hash() const;
  // A copy of the template that can be written to a stream (an external
  // template as a vcv_SdkCue); empty without a template.
  ebs_ObjectRef streamableCue() const;

  // Whether the record is fixed in its cluster.
  bool fixed() const { return poolToClusterSimE < -0.5f; }

  // Working cluster index (-1: none).
  int32 idE = -1;
  // Sum of the proximities to the neighbours.
  float densityE = 0.0f;
  // Best similarity to a fixed cluster member so far; -1 when fixed itself.
  float poolToClusterSimE = 0.0f;
  float bestSimE = 0.0f;
  int32 bestIdxE = -1;
  // Repel and attract group indexes (-1: none).
  int32 repelIdE = -1;
  int32 attractIdE = -1;
  // Position of the entry in the caller's array.
  int32 sourceIndexE = -1;
  float confidenceE = 0.0f;
  // The template (not owned, not stored).
  const evc_Cue* cuePtrE = nullptr;
};

class vcr_CueInfoBase : public ert_TmplArr<vcr_CueInfo>, public ebs_Object {
 public:
  vcr_CueInfoBase() {}
  vcr_CueInfoBase(const vcr_CueInfoBase& baseA);
  explicit vcr_CueInfoBase(const ebs_Object& objectA) { *this = objectA; }
  ~vcr_CueInfoBase() override {}

  // Accepts vcr_CueInfoBase only.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcr_CueInfoBase.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the records (the id table and the relator stay).
  void free() override;

  // The id table, the records and the relator pointer.
  virtual vcr_CueInfoBase& operator=(const vcr_CueInfoBase& baseA);

  const evc_Relator* relator() const { return relatorPtrE; }
  void relator(const evc_Relator* relatorA) { relatorPtrE = relatorA; }
  const ebs_ObjectISet& srcIdFrq() const { return srcIdFrqE; }

  // Builds the records from the entries the mode selects (see the header
  // comment) and checks them; the relator must be set. An invalid mode
  // raises ert_Error after the id table was rebuilt.
  void create(const evc_CueInfoArr& cueInfoArrA, vcr_IdInclusionMode modeA);
  // Raises ert_Error unless there is a relator, every record has a template
  // and the repel groups are contiguous and ascending, the records without
  // one last.
  void checkConsistency() const;
  // Writes one line to eout per repel id that occurs more than once in a
  // cluster (a diagnostic).
  void checkRepelConsistency() const;
  // Whether a fixed member of cluster clusterA shares record recordA's
  // repel group without sharing its attract group.
  bool clusterRepelsIndexedInfo(int32 clusterA, int32 recordA) const;
  // The records of record recordA's repel group; false (start and count
  // untouched) without one.
  bool repelRange(int32 recordA, int32& startA, int32& countA) const;
  // The largest record id (-1 when empty); the number of distinct ids of 0
  // or more; whether any record has a repel group.
  int32 maxId() const;
  int32 clusters() const;
  bool repelling() const;
  // The first caller id for new working clusters 0 ... maxIndexA: below the
  // next existing id with one to spare, or above all of them.
  int64 newIdOffset(int64 maxIndexA) const;
  // mapA[i] = the caller's cluster id of working cluster i.
  void getIdMap(ebs_Int64Arr& mapA) const;
  // Raises ert_Error when a record id cannot be mapped (a non-empty map).
  void testIdMap(const ebs_Int64Arr& mapA) const;
  // The digest of the records' templates, groups and positions.
  uint32 hash() const;
  // A copy of the relator that can be written to a stream (an external
  // relator as a vcv_SdkCueRelator); empty without a relator.
  ebs_ObjectRef streamableRelator() const;

  // Keeps the keys whose count is above 1.
  static void removeSingleIds(ebs_ObjectISet& setA);

 private:
  ebs_ObjectISet srcIdFrqE;
  const evc_Relator* relatorPtrE = nullptr;
};

#endif  // VISION_ZENDRIK_LEGACY_VCR_CUE_INFO_H_
