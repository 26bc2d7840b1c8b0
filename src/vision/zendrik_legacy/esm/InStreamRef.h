// Forwarding input stream and the standard input stream `ein`.
//
// An `esm_InStreamRef` forwards every byte operation to a target stream that
// it creates on first use: a file stream on its descriptor. Copies share the
// target. `ein` (descriptor 0) is kept per thread, like the standard output
// streams, and attaches on first use once esm_init() has run.
#ifndef VISION_ZENDRIK_LEGACY_ESM_IN_STREAM_REF_H_
#define VISION_ZENDRIK_LEGACY_ESM_IN_STREAM_REF_H_

#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/ert/TmplString.h"
#include "vision/zendrik_legacy/esm/InStream.h"

class esm_InStreamRef : public esm_InStream {
 public:
  static constexpr long NO_HANDLE = 1;

  esm_InStreamRef();
  // Share the other's target and take its descriptor and conversion mode.
  esm_InStreamRef(const esm_InStreamRef& refA);
  esm_InStreamRef& operator=(const esm_InStreamRef& refA);
  ~esm_InStreamRef() override;
  // A standard stream: attaches to standardHandleA on first use once the
  // library is started (esm_init), and converts wide text under the locale.
  esm_InStreamRef(long standardHandleA, bool standardA);

  // The descriptor a target is created on at first use.
  void handle(long handleA) { handleE = handleA; }

  bool _eof() const override;
  uint8 _get() override;
  uint8 _peek() override;
  void _putBack(uint8 byteA) override;
  int64 _read(void* bufA, int64 sizeA) override;
  int64 _peek(void* bufA, int64 sizeA) override;
  bool open() const override;
  esm_InStream& operator=(const esm_InStream& streamA) override;
  const char* file() const override;
  const char* fileDir() const override;
  long handle() const override { return handleE; }
  int64 seekg(int64 offsetA, int32 whenceA) override;
  int64 tellg() override;
  int64 bytesLeft() override;

 private:
  void autoInit(const char* whereA);

  ert_TmplPtr<esm_InStream> targetE;
  long handleE;
  long standardHandleE;
};

extern thread_local esm_InStreamRef ein;

// A new file stream opened on the name, held by the returned pointer alone;
// an open failure propagates.
ert_TmplPtr<esm_InStream> esm_inStreamOpen(const ert_TmplString<char>& fileA,
                                           esm_IOType ioTypeA);
ert_TmplPtr<esm_InStream> esm_inStreamOpen(const ert_TmplString<wchar_t>& fileA,
                                           esm_IOType ioTypeA);

#endif  // VISION_ZENDRIK_LEGACY_ESM_IN_STREAM_REF_H_
