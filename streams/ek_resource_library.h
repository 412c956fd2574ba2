// EkResourceLibrary: named byte resources with an XML index in one stream, the
// format of skin libraries (".ekrf") and the program's built-in resource blob.
// All integers unsigned 32-bit little-endian:
//
//   offset 0       reserved (0)
//   offset 4       I, index size
//   offset 8       D, data size
//   offset 12      index: XML, zlib-packed or plain; root's "resources" element
//                  holds one entry per resource ("resource..." elements with
//                  "id", "offset", "size" and optional "compressed")
//   offset 12 + I  data block of D bytes
//
// Every resource must lie inside the data block.
#pragma once

#include "core/ek_list.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <cstdint>

struct EkResource {
  EkString id;
  EkMemoryStream memory;  // over the stored bytes inside the data block
  EkZLibStream zlib{nullptr, false};
  int32_t compressed = 0;
  EkXmlItem* entry = nullptr;

  // The stored bytes rewound; "Attempt to attach compressed resource using
  // memory-stream." for a packed resource.
  EkMemoryStream& GetMemoryStream();
  // The content: the rewound memory stream, or the zlib stream attached to it
  // for a packed resource.
  EkStream& Open();
};

class EkResourceLibrary {
 public:
  EkResourceLibrary() = default;
  EkResourceLibrary(const EkResourceLibrary&) = delete;
  EkResourceLibrary& operator=(const EkResourceLibrary&) = delete;
  ~EkResourceLibrary();

  void Clear();
  // The first resource of that id (case ignored), rewound; fails when absent.
  EkResource& Find(const EkString& id);
  bool Has(const EkString& id) const;
  void BuildIndex();
  void Save(EkStream& stream) const;
  void Load(EkStream& stream);
  void LoadFile(const EkString& path);
  // Keeps the data block where it lies in the source's memory.
  void LoadShared(EkMemoryStream& source);

  EkXmlItem& Index() { return index_; }
  const EkList<EkResource, 2>& Resources() const { return resources_; }
  const uint8_t* DataBlock() const { return data_.data; }
  int32_t DataSize() const { return data_.size; }
  // Replaces the data block with an owned copy of the bytes (for writers).
  void SetData(const void* data, int32_t size);

 private:
  void ReadHeader(EkStream& stream, uint32_t* indexSize, uint32_t* dataSize);

  EkXmlItem index_;
  EkList<EkResource, 2> resources_;
  EkBuffer data_;
};

// The built-in resource blob recorded at start-up.
struct EkGlobalResourceBlob {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  int32_t registrations = 0;
};
EkGlobalResourceBlob& EkGlobalResources();
// Records the blob's address and size and counts one more registration.
void RegisterGlobalResourceBlob(const void* data, int32_t size);
