// Small style libraries for the style suites and fuzz seeds: 32-bit TGA
// images of generated pixels and a resource-library writer whose index root
// the test fills freely. Header-only, so that fuzz harnesses use it too.
#pragma once

#include "core/ek_color.h"
#include "core/ek_string.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace EkTest {

// An uncompressed 32-bit top-down TGA of width x height pixels.
std::vector<uint8_t> MakeTga(int32_t width, int32_t height, const std::function<EkColor(int32_t x, int32_t y)>& pixel);
std::vector<uint8_t> MakeTga(int32_t width, int32_t height, EkColor color);

class EkTestLibraryWriter {
 public:
  explicit EkTestLibraryWriter(const char* rootName = "ekstyle");

  // The index root; "resources" is filled by Add.
  EkXmlItem& Root() { return *root_; }
  // One more entry with offset, size and compressed; packed entries are zlib data.
  EkXmlItem& Add(const EkString& id, const std::vector<uint8_t>& bytes, bool packed = false);
  void Write(EkStream& out) const;
  std::vector<uint8_t> Bytes() const;
  // Reads what Write gives into library (a module's built-in resources, say).
  void LoadInto(EkResourceLibrary& library) const;

 private:
  std::unique_ptr<EkXmlItem> root_;
  std::vector<uint8_t> data_;
};

inline std::vector<uint8_t> MakeTga(int32_t width, int32_t height,
                                    const std::function<EkColor(int32_t x, int32_t y)>& pixel) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // true colour, not run-length encoded
  out[12] = static_cast<uint8_t>(width);
  out[13] = static_cast<uint8_t>(width >> 8);
  out[14] = static_cast<uint8_t>(height);
  out[15] = static_cast<uint8_t>(height >> 8);
  out[16] = 32;
  out[17] = 32 | 8;  // top row first, 8 alpha bits
  out.reserve(out.size() + static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const EkColor c = pixel(x, y);
      out.insert(out.end(), {c.b, c.g, c.r, c.a});
    }
  return out;
}

inline std::vector<uint8_t> MakeTga(int32_t width, int32_t height, EkColor color) {
  return MakeTga(width, height, [color](int32_t, int32_t) { return color; });
}

inline EkTestLibraryWriter::EkTestLibraryWriter(const char* rootName) : root_(std::make_unique<EkXmlItem>()) {
  root_->SetName(rootName);
}

inline EkXmlItem& EkTestLibraryWriter::Add(const EkString& id, const std::vector<uint8_t>& bytes, bool packed) {
  std::vector<uint8_t> stored = bytes;
  if (packed) {
    EkMemoryStream sink;
    EkZLibStream zlib(&sink, true);
    zlib.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    zlib.Terminate();
    zlib.Close();
    stored.assign(sink.Data(), sink.Data() + sink.Size());
  }
  auto* entry = new EkXmlItem(root_->GetOrAddSubItem("resources"), "resource");
  entry->SetAttribute("id", id);
  entry->SetAttributeInteger("offset", static_cast<int32_t>(data_.size()));
  entry->SetAttributeInteger("size", static_cast<int32_t>(stored.size()));
  if (packed) entry->SetAttributeInteger("compressed", 1);
  data_.insert(data_.end(), stored.begin(), stored.end());
  return *entry;
}

inline void EkTestLibraryWriter::Write(EkStream& out) const {
  EkResourceLibrary library;
  library.Index().CopyFrom(*root_);
  library.SetData(data_.data(), static_cast<int32_t>(data_.size()));
  library.Save(out);
}

inline void EkTestLibraryWriter::LoadInto(EkResourceLibrary& library) const {
  EkMemoryStream in;
  Write(in);
  in.Seek(0, EkSeekBegin);
  library.Load(in);
}

inline std::vector<uint8_t> EkTestLibraryWriter::Bytes() const {
  EkMemoryStream out;
  Write(out);
  return {out.Data(), out.Data() + out.Size()};
}

}  // namespace EkTest
