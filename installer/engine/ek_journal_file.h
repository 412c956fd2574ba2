// The journal file of a run: the changes an installation, update or
// uninstallation makes, each written ahead of the change, so that the next
// run of the product can undo (or finish) what a killed run left. It lies
// beside the product's run lock as "<lock name>.journal".
//
//   offset  size  field
//   0       8     magic "EKJRNL1\n"
//   8       ...   records, one after the other:
//     +0    1     kind (EkJournalKind, 1..9)
//     +1    4     payload size n, little-endian, at most kMaxJournalPayload
//     +5    n     payload
//
// A path record's payload is the path in UTF-8 (1 to 4096 bytes). An entry
// record's payload:
//     +0    1     1 when the uninstall entry existed, else 0
//     +1    4     name size m (1..1024), then the entry's name in UTF-8
//     ...   4     value count (at most 64), then each value:
//           4     name size (1..1024), then the name in UTF-8
//           1     1 when the value was present, else 0
//           4     its registry type
//           4     data size (at most 65536), then the data
// A commit record has no payload. The reader stops at the first record that
// is cut short or does not follow the layout: the run was killed while
// writing it, and the change it announces was not made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class EkJournalKind : uint8_t {
  kDirectory = 1,         // a directory made
  kNewFile = 2,           // a file written where none was
  kReplaced = 3,          // a file about to be replaced, kept as "<path>.ekold"
  kDeleted = 4,           // a file about to be deleted, kept as "<path>.ekold"
  kRemovedDirectory = 5,  // a directory about to be removed
  kPartial = 6,           // a partial file written ahead of its turn
  kRemoveAtCommit = 7,    // a directory removed when the run commits
  kEntry = 8,             // the uninstall entry about to be written
  kCommit = 9,            // the run ends: the changes before it stay
};

inline constexpr char kJournalMagic[] = "EKJRNL1\n";
inline constexpr size_t kJournalMagicSize = 8;
inline constexpr uint32_t kMaxJournalPayload = 1u << 20;

struct EkJournalValue {
  std::string name;
  bool present = false;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct EkJournalEntry {
  bool existed = false;
  std::string name;
  std::vector<EkJournalValue> values;
};

struct EkJournalRecord {
  EkJournalKind kind = EkJournalKind::kCommit;
  std::string path;      // a path record's
  EkJournalEntry entry;  // an entry record's
};

// One record's bytes.
std::string EkEncodeJournalPath(EkJournalKind kind, const std::string& path);
std::string EkEncodeJournalEntry(const EkJournalEntry& entry);
std::string EkEncodeJournalCommit();

// The records of a journal file's bytes, up to the first one cut short or
// malformed; none without the magic.
std::vector<EkJournalRecord> EkReadJournal(const uint8_t* data, size_t size);
