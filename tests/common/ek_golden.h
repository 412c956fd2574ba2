// Pixel-exact comparison with a PNG fixture in tests/raster/golden/<name>.png.
// On a mismatch the actual image and a difference image (white where the
// pixels differ, black elsewhere) go to <build>/golden/<name>.actual.png and
// .diff.png. With EK_UPDATE_GOLDEN=1 the fixture is rewritten instead
// (scripts/update_golden.sh). Header-only, for suites that link ek_platform.
#pragma once

#include "platform/ek_bitmap.h"
#include "platform/ek_image.h"
#include "streams/ek_memory_stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace EkTest {

// An EK_SOURCE_DIR variable in the environment wins over the path compiled in under the same name,
// so a built suite can be pointed at another source tree. The result ends in a slash because
// callers append the file name directly.
inline std::string GoldenDirectory() {
  const char* root = std::getenv("EK_SOURCE_DIR");
  return std::string(root != nullptr ? root : EK_SOURCE_DIR) + "/tests/raster/golden/";
}

inline void WritePng(const EkBitmap& bitmap, const std::string& path) {
  EkMemoryStream out;
  bitmap.SavePng(out);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.Data()), out.Size());
}

inline bool ReadPng(EkBitmap& bitmap, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EkMemoryStream stream;
  stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the stream at its end, so it is rewound before the decoder reads from it.
  stream.Seek(0, EkSeekBegin);
  bitmap.LoadPng(stream);
  return true;
}

inline ::testing::AssertionResult MatchesGolden(const EkBitmap& actual, const std::string& name) {
  const std::string fixture = GoldenDirectory() + name + ".png";
  const char* update = std::getenv("EK_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the fixture; an empty value or "0" still compares.
  if (update != nullptr && std::strcmp(update, "1") == 0) {
    WritePng(actual, fixture);
    return ::testing::AssertionSuccess() << "rewrote " << fixture;
  }
  EkBitmap expected;
  if (!ReadPng(expected, fixture)) return ::testing::AssertionFailure() << "no fixture " << fixture;
  // A size mismatch makes every pixel count as different, and the short circuit below then never
  // indexes the fixture's pixels. A 4x3 image against a 4x2 fixture reports 12 differing pixels
  // and an all-white difference image.
  bool same = expected.width == actual.width && expected.height == actual.height;
  EkBitmap diff(actual.width, actual.height, false);
  int64_t differing = 0;
  for (int64_t i = 0; i < actual.PixelCount(); ++i) {
    // All four bytes are compared, so a difference in alpha alone counts too.
    const bool equal = same && std::memcmp(&expected.Pixels()[i], &actual.Pixels()[i], 4) == 0;
    differing += equal ? 0 : 1;
    diff.Pixels()[i] = equal ? EkColor{0, 0, 0, 255} : EkColor{255, 255, 255, 255};
  }
  // The count alone is not enough: an actual image without pixels has no differences even when the
  // fixture has another size.
  if (same && differing == 0) return ::testing::AssertionSuccess();
  const std::string out = std::string(EK_BINARY_DIR) + "/golden/";
  std::filesystem::create_directories(out);
  WritePng(actual, out + name + ".actual.png");
  if (actual.PixelCount() > 0) WritePng(diff, out + name + ".diff.png");
  return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ (expected " << expected.width
                                       << "x" << expected.height << ", got " << actual.width << "x" << actual.height
                                       << "); see " << out;
}

}  // namespace EkTest
