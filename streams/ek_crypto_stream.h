// EkCryptoStream, the interface of the cipher streams: a buffering stream with
// key operations. The flag of the key operations picks a part of the key where
// a cipher has several (the RSA stream: true = the private part); the Blowfish
// stream ignores it.
#pragma once

#include "streams/ek_buffering_stream.h"

class EkCryptoStream : public EkBufferingStream {
 public:
  using EkBufferingStream::EkBufferingStream;

  virtual void SetKeyLength(int32_t bits) = 0;
  // A new key from the operating system's secure random source.
  virtual void GenerateKey(bool flag) = 0;
  virtual void WriteKey(EkStream& stream, bool flag) = 0;
  virtual void ReadKey(EkStream& stream, bool flag) = 0;
  virtual void SetKeyFromText(const EkString& text, bool flag) = 0;

  // ReadKey from the given bytes.
  void ReadKeyFromBytes(const void* data, int32_t count, bool flag);
};
