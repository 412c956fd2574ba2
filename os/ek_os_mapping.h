// A file mapped read-only into memory, for checks that need all of a large
// file at once without copying it onto the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ekos {

class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  // Maps the file at a logical path; false with the last error set on failure.
  // An empty file maps to no bytes.
  bool Open(const std::string& logicalPath);
  void Close();
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;
};

}  // namespace ekos
