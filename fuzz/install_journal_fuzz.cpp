// The journal file a killed run leaves beside the run lock: arbitrary bytes
// read as its records, each record found written again to the same bytes;
// then recovered (undone or finished) below a scratch system root holding a
// few files, as the next run of the product does.
// Links: ek_installer_engine
#include "installer/engine/ek_install_journal.h"
#include "installer/engine/ek_journal_file.h"

#include "fuzz/fuzz_sysroot.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::vector<EkJournalRecord> records = EkReadJournal(data, size);
  // The records read are the bytes they came from, in order.
  std::string again = records.empty() ? std::string() : std::string(kJournalMagic, kJournalMagicSize);
  for (const EkJournalRecord& record : records) {
    if (record.kind == EkJournalKind::kEntry)
      again += EkEncodeJournalEntry(record.entry);
    else if (record.kind == EkJournalKind::kCommit)
      again += EkEncodeJournalCommit();
    else
      again += EkEncodeJournalPath(record.kind, record.path);
  }
  if (again.size() > size || again.compare(0, again.size(), reinterpret_cast<const char*>(data), again.size()) != 0)
    std::abort();

  ekfuzz::Sysroot();
  ekfuzz::EmptySysroot();
  for (const char* file : {"opt/P/a.txt", "opt/P/a.txt.ekold", "opt/P/d/b.txt.ekpart"}) {
    const std::filesystem::path path = ekfuzz::Sysroot() / file;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path.string()) << "x";
  }
  std::ofstream((ekfuzz::Sysroot() / "journal").string(), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  EkInstallJournal::Recover(EkString("C:/journal"));
  return 0;
}
