// epi_DataChannel (class 0xB005): a module that stores carriers instead of
// transforming them. Every carrier given to in() goes into a first-in,
// first-out ring of fixed capacity (a carrier arriving at a full channel is
// dropped); every out() hands on the oldest stored carrier with its ready
// bit set, and on an empty channel the carrier last delivered again, not
// ready. The channel decouples a producer of carriers from a consumer that
// takes them later. Like any module it processes approved carriers only by
// default.
//
// Storing copies the carrier's persistent slots into a new node (temporary
// slots are not stored); with suppressCopy the node shares the carrier's
// slot set instead and the module's own carrier gets a new one. A capacity
// of n uses a ring of n + 1 places, one always free; a place holds a
// carrier only while one is stored there (or dropped by clear() and not yet
// overwritten), so a large capacity costs no carriers.
//
// Record after the module base block: text "max buffer size = ",
// "buffer size =     " and "suppress copy =   " lines, binary int32, int32,
// bool; then the stored carriers, oldest first, in their own records.
// Reading stores the carriers read through in(), by the rules above.
#ifndef VISION_ZENDRIK_LEGACY_EPI_DATA_CHANNEL_H_
#define VISION_ZENDRIK_LEGACY_EPI_DATA_CHANNEL_H_

#include <memory>
#include <vector>

#include "vision/zendrik_legacy/epi/Module.h"

class epi_DataChannel : public epi_Module {
 public:
  // Capacity 0: always full, stores nothing.
  epi_DataChannel();
  explicit epi_DataChannel(int32 maxBufferSizeA);
  epi_DataChannel(const epi_DataChannel& channelA);
  ~epi_DataChannel() override {}

  // Accepts epi_DataChannel (or derived) through the typed assignment.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The other's capacity, then its stored carriers passed to in() (so this
  // channel's processApprovedOnly decides), then the base fields;
  // suppressCopy is false afterwards.
  epi_DataChannel& operator=(const epi_DataChannel& channelA);

  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Capacities outside 0..65536 and negative counts are refused before the
  // channel changes.
  esm_InStream& read(esm_InStream& inA) override;
  // Capacity 0, suppressCopy false.
  void free() override;

  // The carrier last delivered.
  epi_CommonDCR& outDCR() const override;
  void inProcess() const override;
  void outProcess() const override;
  // Whether the buffer holds a carrier.
  operator bool() const override;
  epi_DataFlowType dataFlowType() const override { return epi_DATA_CONTAINER; }

  virtual int32 versionNr() const { return 104; }
  virtual int32 maxBufferSize() const;
  virtual int32 bufferSize() const;
  virtual bool bufferFull() const { return bufferSize() == maxBufferSize(); }
  virtual bool bufferEmpty() const { return bufferSize() == 0; }
  // A negative size raises ert_Error; the current capacity changes
  // nothing; another one drops every stored carrier.
  virtual void maxBufferSize(int32 sizeA);
  // Drops the stored carriers.
  virtual void clear();

  // A carrier sharing the slots of the i-th stored carrier, the oldest
  // first; ert_RangeError outside the stored ones.
  epi_CommonDCR operator[](int32 indexA) const;
  bool suppressCopy() const { return suppressCopyE; }
  void suppressCopy(bool flagA) { suppressCopyE = flagA; }

 private:
  int32 places() const { return static_cast<int32>(ringE.size()); }
  int32 next(int32 placeA) const { return (placeA + 1) % places(); }

  mutable std::vector<std::unique_ptr<epi_CommonDCR>> ringE;
  mutable int32 writeE;
  mutable int32 readE;
  mutable epi_CommonDCR outCarrierE;
  bool suppressCopyE;
};

#endif  // VISION_ZENDRIK_LEGACY_EPI_DATA_CHANNEL_H_
