// EkBufferingStream, the base of the block-cipher streams.
//
// Bytes written are cut into input blocks of a fixed size; each block becomes an
// output block (of a possibly different fixed size) through EncryptBlock and is
// written to the target. Reading does the reverse with DecryptBlock. A block
// modification processor, owned by the stream, runs around every block: the
// default one zero-pads a short last block; CBCBlockModification chains blocks.
//
// Writing: Write any number of times, then FlushBlock once for the pending
// partial block (the destructor does not flush). Reading starts at the start
// of the enciphered data. There is no position and no size.
//
// CBC format (kept as it is, since data written by these streams relies on it):
// full blocks are standard CBC with an all-zero initial vector; a final block
// shorter than the block size is not enciphered but XORed with the last full
// plain block (zeros when there is none) and stored with its own length, so the
// output is exactly as long as the input. What this does not protect against:
// equal message prefixes give equal cipher prefixes (fixed IV); the short tail
// is only as secret as the plain block before it (anyone who knows that block,
// or guesses it, reads the tail); nothing detects changed or cut data (no
// authentication, no length). Use it for obscuring, not for integrity.
#pragma once

#include "core/ek_string.h"
#include "streams/ek_stream.h"

#include <cstdint>

class EkBufferingStream : public EkStream {
 public:
  class BlockModificationProcessor {
   public:
    virtual ~BlockModificationProcessor() = default;
    virtual void SetBlockSizes(int32_t inputSize, int32_t outputSize);
    // Before a block is enciphered; count is the bytes in it (the input size for
    // a full block). Default: zero-fills from count to the input size, true.
    // False: the count bytes are passed on as they are (possibly changed here).
    virtual bool BeforeEncrypt(EkBuffer& inputBlock, int32_t& count);
    // Default: the output size.
    virtual int32_t AfterEncrypt(EkBuffer& outputBlock);
    // Before a block read from the target is deciphered; count is the bytes read.
    // Default: true. False: the count bytes are handed out as they are.
    virtual bool BeforeDecrypt(EkBuffer& outputBlock, int32_t& count);
    // Default: the input size.
    virtual int32_t AfterDecrypt(EkBuffer& inputBlock);

   protected:
    int32_t inputSize_ = 0;
    int32_t outputSize_ = 0;
  };

  // Cipher-block chaining with an all-zero initial vector over the first
  // min(input size, output size) bytes of each block (see above for the short
  // last block).
  class CBCBlockModification : public BlockModificationProcessor {
   public:
    void SetBlockSizes(int32_t inputSize, int32_t outputSize) override;
    bool BeforeEncrypt(EkBuffer& inputBlock, int32_t& count) override;
    int32_t AfterEncrypt(EkBuffer& outputBlock) override;
    bool BeforeDecrypt(EkBuffer& outputBlock, int32_t& count) override;
    int32_t AfterDecrypt(EkBuffer& inputBlock) override;

   private:
    int32_t chainLength_ = 0;
    EkBuffer saved_;  // encrypting: the last plain block; decrypting: the cipher block, then its plain block
    EkBuffer chain_;  // the previous cipher block
    int32_t lastCount_ = 0;
  };

  EkBufferingStream(EkStream* target, bool writing);
  EkBufferingStream(const EkBufferingStream&) = delete;
  EkBufferingStream& operator=(const EkBufferingStream&) = delete;
  ~EkBufferingStream() override;

  // Throws "Buffering stream has not been initialized." (258) before SetBlockSizes.
  void Write(const void* data, int32_t count) override;
  int32_t Read(void* buffer, int32_t count) override;

  // Processes and writes the pending partial input block, if any.
  virtual void FlushBlock();
  // One input block (input size bytes) into one output block (output size bytes).
  virtual void EncryptBlock(EkBuffer& inputBlock, EkBuffer& outputBlock) = 0;
  // One output block back into one input block.
  virtual void DecryptBlock(EkBuffer& outputBlock, EkBuffer& inputBlock) = 0;

  // Resizes both blocks (contents not kept), resets the fills, creates the
  // default processor when there is none and passes it the sizes.
  void SetBlockSizes(int32_t inputSize, int32_t outputSize);
  // Replaces (and deletes) the current processor and owns the given one; null
  // makes the default one. Passes it the block sizes when they are set.
  void SetProcessor(BlockModificationProcessor* processor);

  int32_t InputBlockSize() const { return input_.size; }
  int32_t OutputBlockSize() const { return output_.size; }
  EkStream* Target() const { return target_; }

 protected:
  int32_t writing_;
  EkStream* target_;

 private:
  void CheckInitialized() const;
  // Reads up to one output block from the target; fewer bytes only at its end.
  int32_t ReadRawBlock();

  EkBuffer input_;
  EkBuffer output_;
  int32_t inputFill_ = 0;    // writing: bytes pending; reading: bytes of the decoded block handed out (0: none)
  int32_t outputIndex_ = 0;  // reading: bytes of the short raw block handed out (0: none)
  int32_t rawCount_ = 0;     // reading: bytes in the short raw block
  BlockModificationProcessor* processor_ = nullptr;
};
