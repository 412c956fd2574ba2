// The journal file's reader: what the writers write reads back record by
// record, and the reading stops at a record cut short or out of its layout,
// as a run killed while writing leaves it.
#include "installer/engine/ek_journal_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<EkJournalRecord> Read(const std::string& bytes) {
  return EkReadJournal(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// One value carries data and the other has its flag clear and no data, so both shapes go through
// encoding and back.
EkJournalEntry SampleEntry() {
  EkJournalEntry entry;
  entry.existed = true;
  entry.name = "Sample Synth 1";
  entry.values.push_back({"DisplayName", true, 1, {'S', 0, 'y', 0}});
  entry.values.push_back({"URLInfoAbout", false, 0, {}});
  return entry;
}

const std::string kMagic(kJournalMagic, kJournalMagicSize);

TEST(JournalFile, WhatIsWrittenReadsBackUpToTheFirstDamagedRecord) {
  const std::string entry = EkEncodeJournalEntry(SampleEntry());
  const std::string records = EkEncodeJournalPath(EkJournalKind::kDirectory, "/opt/P") +
                              EkEncodeJournalPath(EkJournalKind::kReplaced, "/opt/P/a.txt") + entry +
                              EkEncodeJournalCommit() + EkEncodeJournalPath(EkJournalKind::kPartial, "/opt/P/b.ekpart");
  // Overwrites bytes in place at an offset counted from the first record, past the magic. The
  // length stays the same, so damage to one record never shifts the ones before or after it.
  auto with = [&](size_t at, const std::string& replacement) {
    std::string bytes = kMagic + records;
    return bytes.replace(kMagic.size() + at, replacement.size(), replacement);
  };
  const size_t entryAt = records.find(entry);
  struct Case {
    const char* name;
    std::string bytes;
    size_t records;  // read before the reading stops
  };
  // A path record is a kind byte, a four-byte size and the text. The last one takes 1 + 4 + 15 =
  // 20 bytes, so cutting 19 leaves its kind alone. Offsets 0, 1 and 5 therefore hit the first
  // record's kind, size and first letter. In an entry, offset 5 is the flag and 6 starts the
  // name's length.
  const Case cases[] = {
      {"whole", kMagic + records, 5},
      {"the last cut short", (kMagic + records).substr(0, kMagic.size() + records.size() - 3), 4},
      {"only a kind byte left", (kMagic + records).substr(0, kMagic.size() + records.size() - 19), 4},
      {"no magic", records, 0},
      {"another magic", "EKJRNL2\n" + records, 0},
      {"an unknown kind", with(0, std::string(1, '\x0A')), 0},
      {"a path with a zero byte", with(5, std::string(1, '\0')), 0},
      {"an empty path", with(1, std::string(4, '\0')), 0},
      {"a size past the end", with(1, "\xFF\xFF\x00\x00"), 0},
      {"an entry flag of 2", with(entryAt + 5, "\x02"), 2},
      {"an entry of no name", with(entryAt + 6, std::string(4, '\0')), 2},
      {"a commit with a payload", with(records.find(EkEncodeJournalCommit()) + 1, "\x01"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<EkJournalRecord> read = Read(c.bytes);
    ASSERT_EQ(read.size(), c.records);
    // The damaged cases are judged by their count alone; contents are compared where all five
    // records were read.
    if (c.records == 5) {
      EXPECT_EQ(read[0].kind, EkJournalKind::kDirectory);
      EXPECT_EQ(read[1].path, "/opt/P/a.txt");
      EXPECT_EQ(read[2].kind, EkJournalKind::kEntry);
      // Encoding the entry again compares all that is stored of it, both values included, in one
      // step.
      EXPECT_EQ(EkEncodeJournalEntry(read[2].entry), entry);
      EXPECT_EQ(read[3].kind, EkJournalKind::kCommit);
      EXPECT_EQ(read[4].path, "/opt/P/b.ekpart");
    }
  }
}

}  // namespace
