// The signature trailer of downloads and the public-key text: arbitrary bytes
// as a signed item (in memory and as a file), and as key text.
// Links: ek_installer_engine
#include "core/ek_exception.h"
#include "installer/engine/ek_signature.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"

#include "fuzz/fuzz_sysroot.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The key text: a key parses only from 64 hexadecimal digits and prints back the same.
  EkString text = EkString::FromUtf8(std::string(reinterpret_cast<const char*>(data), size));
  auto key = EkSignature::ParseKey(text);
  if (key && EkSignature::ParseKey(EkSignature::KeyText(*key)) != key) std::abort();
  auto verifier = EkSignature::ParseKey(EkString(EkSignature::kDefaultPublicKey));
  if (!verifier) std::abort();
  int64_t content = EkSignature::Verify(data, static_cast<int64_t>(size), *verifier);
  if (content >= 0 && content != static_cast<int64_t>(size) - EkSignature::kTrailerSize) std::abort();
  if (key) (void)EkSignature::Verify(data, static_cast<int64_t>(size), *key);
  try {
    EkMemoryStream memory;
    memory.Write(data, static_cast<int32_t>(size));
    if (EkSignature::VerifyStream(memory, *verifier) != content) std::abort();
    std::unique_ptr<EkSizeStream> window = EkSignature::OpenVerified(memory, *verifier);
    if ((window != nullptr) != (content >= 0)) std::abort();
    // The same bytes as a file go through the read-only mapping.
    std::string path = (ekfuzz::Sysroot() / "signed.bin").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    EkStdFileStream file(EkString("C:/signed.bin"), EkFileRead);
    if (EkSignature::VerifyStream(file, *verifier) != content) std::abort();
  } catch (const EkException&) {
  }
  return 0;
}
