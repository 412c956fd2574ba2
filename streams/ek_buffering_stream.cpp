/*
 * Turns writes and reads of arbitrary length into whole-block cipher calls. Write gathers bytes in
 * input_, and each full block passes through BeforeEncrypt, EncryptBlock and AfterEncrypt before
 * output_ goes to the target. Read fills output_ from the target, runs the matching decrypt steps
 * into input_ and keeps what the caller did not take for the next call. A processor that returns
 * false from a Before step bypasses the cipher for that block. The fill counters have different
 * meanings for writing and reading, so one object serves one direction.
 */
#include "streams/ek_buffering_stream.h"

#include "core/ek_exception.h"

#include <algorithm>
#include <cstring>

// ---- default processor -------------------------------------------------------

void EkBufferingStream::BlockModificationProcessor::SetBlockSizes(int32_t inputSize, int32_t outputSize) {
  inputSize_ = inputSize;
  outputSize_ = outputSize;
}

// The number of filled bytes is not recorded, so reading hands the zeros out too: with 8-byte
// blocks, 13 bytes written come back as 16.
bool EkBufferingStream::BlockModificationProcessor::BeforeEncrypt(EkBuffer& inputBlock, int32_t& count) {
  int32_t from = std::clamp(count, 0, inputBlock.size);
  if (from < inputBlock.size) std::memset(inputBlock.data + from, 0, inputBlock.size - from);
  return true;
}

int32_t EkBufferingStream::BlockModificationProcessor::AfterEncrypt(EkBuffer&) { return outputSize_; }

bool EkBufferingStream::BlockModificationProcessor::BeforeDecrypt(EkBuffer&, int32_t&) { return true; }

int32_t EkBufferingStream::BlockModificationProcessor::AfterDecrypt(EkBuffer&) { return inputSize_; }

// ---- CBC ---------------------------------------------------------------------

void EkBufferingStream::CBCBlockModification::SetBlockSizes(int32_t inputSize, int32_t outputSize) {
  BlockModificationProcessor::SetBlockSizes(inputSize, outputSize);
  // Chaining covers only bytes present in both block sizes. Clearing both buffers below restarts
  // the chain, so setting the sizes again in mid-stream breaks the link to earlier blocks.
  chainLength_ = std::max(0, std::min(inputSize, outputSize));
  saved_.Resize(chainLength_);
  chain_.Resize(chainLength_);
  if (chainLength_ > 0) {
    std::memset(saved_.data, 0, chainLength_);
    std::memset(chain_.data, 0, chainLength_);
  }
  lastCount_ = 0;
}

bool EkBufferingStream::CBCBlockModification::BeforeEncrypt(EkBuffer& block, int32_t& count) {
  lastCount_ = count;
  if (count < inputSize_) {
    // The short last block: XORed with the previous plain block, not enciphered.
    int32_t n = std::clamp(count, 0, chainLength_);
    for (int32_t i = 0; i < n; ++i) block.data[i] ^= saved_.data[i];
    return false;
  }
  for (int32_t i = 0; i < chainLength_; ++i) {
    // The plain byte is saved before the XOR changes it, since a short last block needs the plain
    // block, not the chained one.
    saved_.data[i] = block.data[i];
    block.data[i] ^= chain_.data[i];
  }
  return true;
}

int32_t EkBufferingStream::CBCBlockModification::AfterEncrypt(EkBuffer& block) {
  // The finished cipher block becomes the chaining value for the next full block.
  if (chainLength_ > 0) std::memcpy(chain_.data, block.data, chainLength_);
  return outputSize_;
}

bool EkBufferingStream::CBCBlockModification::BeforeDecrypt(EkBuffer& block, int32_t& count) {
  lastCount_ = count;
  // Raw data is measured against the output size, because reading starts from enciphered blocks.
  if (count < outputSize_) {
    int32_t n = std::clamp(count, 0, chainLength_);
    for (int32_t i = 0; i < n; ++i) block.data[i] ^= saved_.data[i];
    return false;
  }
  // Keeps the cipher block aside: chain_ must still hold the previous one until AfterDecrypt has
  // used it.
  if (chainLength_ > 0) std::memcpy(saved_.data, block.data, chainLength_);
  return true;
}

// Finishes the chaining in a fixed order: XOR with the previous cipher byte, move the current
// cipher byte into chain_, then put the plain byte in saved_ for a short tail. With 0x0F in chain_
// and 0x3C deciphered, the plain byte is 0x33.
int32_t EkBufferingStream::CBCBlockModification::AfterDecrypt(EkBuffer& block) {
  for (int32_t i = 0; i < chainLength_; ++i) {
    uint8_t plain = static_cast<uint8_t>(chain_.data[i] ^ block.data[i]);
    block.data[i] = plain;
    chain_.data[i] = saved_.data[i];
    saved_.data[i] = plain;
  }
  return inputSize_;
}

// ---- stream ------------------------------------------------------------------

EkBufferingStream::EkBufferingStream(EkStream* target, bool writing) : writing_(writing ? 1 : 0), target_(target) {}

// Only the processor is owned; the target is left to the caller.
EkBufferingStream::~EkBufferingStream() { delete processor_; }

void EkBufferingStream::SetBlockSizes(int32_t inputSize, int32_t outputSize) {
  output_.Resize(outputSize);
  input_.Resize(inputSize);
  inputFill_ = 0;
  outputIndex_ = 0;
  rawCount_ = 0;
  if (processor_ == nullptr) processor_ = new BlockModificationProcessor;
  processor_->SetBlockSizes(input_.size, output_.size);
}

void EkBufferingStream::SetProcessor(BlockModificationProcessor* processor) {
  // The old processor goes first, so the argument must not be the one already held. A new CBC
  // processor starts with a zero chain.
  delete processor_;
  processor_ = processor != nullptr ? processor : new BlockModificationProcessor;
  if (input_.size > 0 && output_.size > 0) processor_->SetBlockSizes(input_.size, output_.size);
}

void EkBufferingStream::CheckInitialized() const {
  if (input_.size <= 0 || output_.size <= 0 || processor_ == nullptr)
    throw EkException(EkString(), EkTranslate("Buffering stream has not been initialized."), EkErrNotInitialized);
}

void EkBufferingStream::Write(const void* data, int32_t count) {
  CheckInitialized();
  const auto* p = static_cast<const uint8_t*>(data);
  // A block is processed as soon as it is full, so inputFill_ stays below the block size between
  // calls. With 8-byte blocks, 3 bytes pending and 15 written, the loop takes 5, then 8, and
  // leaves 2 pending.
  while (count > 0 && count >= input_.size - inputFill_) {
    int32_t take = input_.size - inputFill_;
    std::memcpy(input_.data + inputFill_, p, take);
    int32_t blockCount = input_.size;
    if (processor_->BeforeEncrypt(input_, blockCount)) {
      EncryptBlock(input_, output_);
      processor_->AfterEncrypt(output_);
      target_->Write(output_.data, output_.size);
    } else {
      target_->Write(input_.data, std::clamp(blockCount, 0, input_.size));
    }
    inputFill_ = 0;
    p += take;
    count -= take;
  }
  if (count > 0) {
    std::memcpy(input_.data + inputFill_, p, count);
    inputFill_ += count;
  }
}

void EkBufferingStream::FlushBlock() {
  if (inputFill_ <= 0) return;
  int32_t count = inputFill_;
  // The processor decides the length written: the default one pads and yields a whole output
  // block, while CBC returns false and only the pending bytes go out.
  if (processor_->BeforeEncrypt(input_, count)) {
    EncryptBlock(input_, output_);
    processor_->AfterEncrypt(output_);
    target_->Write(output_.data, output_.size);
  } else {
    target_->Write(input_.data, std::clamp(count, 0, input_.size));
  }
  inputFill_ = 0;
  outputIndex_ = 0;
}

int32_t EkBufferingStream::ReadRawBlock() {
  // A target may deliver a block in pieces (sockets); only its end makes a short block.
  int32_t got = 0;
  while (got < output_.size) {
    int32_t n = target_->Read(output_.data + got, output_.size - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// Serves leftovers first, then new blocks. At most one of inputFill_ and outputIndex_ is above
// zero, as each branch of the loop clears the other. With 8-byte blocks, two reads of 5 take bytes
// 0-4, then 5-7 plus two bytes of the next block, leaving inputFill_ at 2.
int32_t EkBufferingStream::Read(void* buffer, int32_t count) {
  CheckInitialized();
  if (count <= 0) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t handed = 0;

  if (inputFill_ > 0) {
    // The rest of the last decoded block.
    int32_t n = std::min(input_.size - inputFill_, count);
    std::memcpy(out, input_.data + inputFill_, n);
    handed = n;
    if (handed == count) {
      inputFill_ += n;
      return count;
    }
    // The block is used up. This is also reached when it had been handed out completely, where n
    // was 0.
    inputFill_ = 0;
  }
  if (outputIndex_ > 0) {
    // The rest of the last short raw block.
    int32_t n = std::min(rawCount_ - outputIndex_, count - handed);
    std::memcpy(out + handed, output_.data + outputIndex_, n);
    handed += n;
    if (handed == count) {
      outputIndex_ += n;
      return count;
    }
    outputIndex_ = 0;
  }
  while (handed < count) {
    int32_t got = ReadRawBlock();
    // The target has ended, so the caller gets fewer bytes than asked for, or 0.
    if (got == 0) return handed;
    int32_t blockCount = got;
    if (processor_->BeforeDecrypt(output_, blockCount)) {
      DecryptBlock(output_, input_);
      processor_->AfterDecrypt(input_);
      int32_t n = std::min(input_.size, count - handed);
      std::memcpy(out + handed, input_.data, n);
      handed += n;
      inputFill_ = n;
      outputIndex_ = 0;
    } else {
      // The processor may lower the count but not raise it above the bytes really read.
      rawCount_ = std::clamp(blockCount, 0, got);
      int32_t n = std::min(rawCount_, count - handed);
      std::memcpy(out + handed, output_.data, n);
      handed += n;
      outputIndex_ = n;
      inputFill_ = 0;
      // A block cut to zero bytes ends the read instead of fetching another.
      if (rawCount_ == 0) return handed;
    }
  }
  return count;
}
