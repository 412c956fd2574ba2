// Files the packing tool is writing, removed when a signal ends the run: a
// run ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGXFSZ (a file size limit)
// leaves no "*.ekpack-part" behind. (SIGKILL cannot be caught.)
#pragma once

#include <string>

namespace EkPacker {

// Covers a host path while the file there is written: should a handled signal
// end the process meanwhile, the file is removed first. At most kSlots paths
// are covered at once; a path longer than a slot, or one past them, is not.
class PartialFile {
 public:
  static constexpr int kSlots = 16;

  explicit PartialFile(const std::string& hostPath);
  // Stops covering the path (the file stays).
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

 private:
  int slot_ = -1;
};

// Installs the handlers of the signals named above, once per process.
void RemovePartialFilesOnSignals();

}  // namespace EkPacker
