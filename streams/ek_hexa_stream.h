// Filters that forward to a target stream, and the hexadecimal text filter.
#pragma once

#include "streams/ek_stream.h"

// A filter over a target stream that it does not own.
class EkDispatchStream : public EkStream {
 public:
  explicit EkDispatchStream(EkStream* target = nullptr) : target(target) {}

  EkStream* target = nullptr;
};

// Bytes written become upper-case hex text on the target ("0FA0"); reading
// decodes text from the target (either case). Positions and sizes count bytes:
// the target's divided by 2; Seek passes offsets through unchanged (characters).
class EkHexaStream : public EkDispatchStream {
 public:
  explicit EkHexaStream(EkStream* target = nullptr) : EkDispatchStream(target) {}

  void Write(const void* data, int32_t count) override;
  // Throws "Invalid character to be converted to a number." for a non-digit.
  int32_t Read(void* buffer, int32_t count) override;
  void Seek(int64_t offset, int32_t origin) override { target->Seek(offset, origin); }
  int64_t GetPosition() override { return target->GetPosition() / 2; }
  void Flush() override { target->Flush(); }
  bool IsEnd() override { return target->IsEnd(); }
  int64_t GetSize() override { return target->GetSize() / 2; }
  bool IsOpen() override { return target != nullptr; }
};
