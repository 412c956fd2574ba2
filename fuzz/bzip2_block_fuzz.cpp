// Block-parallel bzip2 decoding: arbitrary bytes as a bzip2 stream in a file,
// read block-parallel and in turn. Both must end with the same error or none;
// without one they deliver the same bytes. Before an error each delivers a
// start of the other's bytes: how much comes out first depends on where the
// reads fall. A few bytes of bzip2 stand for tens of megabytes (runs of one
// byte): each read stops past kBound bytes, and one stopped there is held
// only to agree with the other's start.
// Links: ek_streams
#include "core/ek_exception.h"
#include "streams/ek_bzip2_block_stream.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_size_stream.h"

#include "fuzz/fuzz_sysroot.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Enough for several blocks (at most 900 kB before the first step's runs).
constexpr size_t kBound = size_t{4} << 20;
constexpr size_t kRead = 8192;  // bytes a read asks for

struct Outcome {
  std::vector<uint8_t> data;
  std::string error;
  bool cut = false;  // stopped past kBound
};

Outcome ReadAll(EkStream& stream) {
  Outcome outcome;
  uint8_t buffer[kRead];
  try {
    for (int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) {
      outcome.data.insert(outcome.data.end(), buffer, buffer + n);
      if (outcome.data.size() > kBound) {
        outcome.cut = true;
        break;
      }
    }
  } catch (const EkException& e) {
    outcome.error = e.Message().Utf8();
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::string path = (ekfuzz::Sysroot() / "entry.bz2").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  EkString name("C:/entry.bz2");
  EkStdFileStream a(name, EkFileRead), b(name, EkFileRead);
  Outcome parallel, inTurn;
  {
    // Read to at most kBound and one buffer more: a block decoding past that
    // is left to decoding in turn.
    EkBZIPBlockStream stream(&a, 0, static_cast<int64_t>(size), 2, nullptr, static_cast<int64_t>(kBound + kRead));
    parallel = ReadAll(stream);
  }
  {
    EkSizeStream region(&b, false, false, static_cast<int64_t>(size));
    EkBZIPStream stream(&region, false);
    inTurn = ReadAll(stream);
  }
  // Cut short, one may not have come to the error the other met.
  const bool cut = parallel.cut || inTurn.cut;
  if (!cut && parallel.error != inTurn.error) std::abort();
  const std::vector<uint8_t>& shorter = parallel.data.size() < inTurn.data.size() ? parallel.data : inTurn.data;
  const std::vector<uint8_t>& longer = &shorter == &parallel.data ? inTurn.data : parallel.data;
  if (!cut && parallel.error.empty() ? parallel.data != inTurn.data
                                     : !std::equal(shorter.begin(), shorter.end(), longer.begin()))
    std::abort();
  return 0;
}
