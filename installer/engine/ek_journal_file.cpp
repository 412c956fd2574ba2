/*
 * Turns journal records into bytes and reads them back. The encoders each return one complete
 * record, so records can be put one after another behind the magic. EkReadJournal walks such bytes
 * in order, checks each record's frame, and gives the payload to a Fields reader that can't step
 * past it. The first record that fails ends the walk, and those before it are still returned.
 */
#include "installer/engine/ek_journal_file.h"

#include "core/ek_bytes.h"

#include <cstring>

namespace {

// Limits the reader holds sizes and counts against before it copies or loops, so a garbled size
// can't cause a huge allocation.
constexpr uint32_t kMaxPath = 4096;
constexpr uint32_t kMaxName = 1024;
constexpr uint32_t kMaxValues = 64;
constexpr uint32_t kMaxData = 65536;

void PutU32(std::string& out, uint32_t v) {
  uint8_t bytes[4];
  EkStoreLe32(bytes, v);
  out.append(reinterpret_cast<const char*>(bytes), 4);
}

void PutText(std::string& out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// The frame is one kind byte and the payload size, so a commit is five bytes: 9, 0, 0, 0, 0.
std::string Record(EkJournalKind kind, const std::string& payload) {
  std::string out(1, static_cast<char>(kind));
  PutU32(out, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

// Reads fields of a payload in order; any read past its end or a size out of
// its range fails the whole payload.
class Fields {
 public:
  Fields(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U8(uint8_t* v) {
    if (size_ - at_ < 1) return false;
    *v = data_[at_++];
    return true;
  }
  bool U32(uint32_t* v) {
    // at_ never exceeds size_, so the subtraction can't wrap; adding the wanted count to at_
    // instead could.
    if (size_ - at_ < 4) return false;
    *v = EkLoadLe32(data_ + at_);
    at_ += 4;
    return true;
  }
  bool Bytes(uint32_t count, std::string* out) {
    if (size_ - at_ < count) return false;
    out->assign(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return true;
  }
  // The size is checked against its range before any byte is copied. A failure may leave at_
  // behind the size field, so the caller has to give up the payload.
  bool Text(uint32_t minimum, uint32_t maximum, std::string* out) {
    uint32_t n = 0;
    return U32(&n) && n >= minimum && n <= maximum && Bytes(n, out);
  }
  bool Flag(bool* v) {
    uint8_t b = 0;
    if (!U8(&b) || b > 1) return false;
    *v = b == 1;
    return true;
  }
  bool AtEnd() const { return at_ == size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Fills the entry while reading, so after false it may be half filled; EkReadJournal drops such a
// record. Bytes left over behind the last value also fail it.
bool ReadEntry(Fields& f, EkJournalEntry* entry) {
  uint32_t count = 0;
  if (!f.Flag(&entry->existed) || !f.Text(1, kMaxName, &entry->name) || !f.U32(&count) || count > kMaxValues)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    EkJournalValue value;
    std::string data;
    if (!f.Text(1, kMaxName, &value.name) || !f.Flag(&value.present) || !f.U32(&value.type) ||
        !f.Text(0, kMaxData, &data))
      return false;
    value.data.assign(data.begin(), data.end());
    entry->values.push_back(std::move(value));
  }
  return f.AtEnd();
}

}  // namespace

std::string EkEncodeJournalPath(EkJournalKind kind, const std::string& path) { return Record(kind, path); }

// Must write the fields in the order ReadEntry takes them. An entry named "A" without values has a
// payload of 1 + 4 + 1 + 4 = 10 bytes, 15 with the frame.
std::string EkEncodeJournalEntry(const EkJournalEntry& entry) {
  std::string payload(1, entry.existed ? 1 : 0);
  PutText(payload, entry.name);
  PutU32(payload, static_cast<uint32_t>(entry.values.size()));
  for (const EkJournalValue& value : entry.values) {
    PutText(payload, value.name);
    payload += static_cast<char>(value.present ? 1 : 0);
    PutU32(payload, value.type);
    PutText(payload, std::string(value.data.begin(), value.data.end()));
  }
  return Record(EkJournalKind::kEntry, payload);
}

std::string EkEncodeJournalCommit() { return Record(EkJournalKind::kCommit, std::string()); }

std::vector<EkJournalRecord> EkReadJournal(const uint8_t* data, size_t size) {
  std::vector<EkJournalRecord> records;
  if (size < kJournalMagicSize || std::memcmp(data, kJournalMagic, kJournalMagicSize) != 0) return records;
  // Five bytes are the smallest frame. at starts no higher than size and moves only over records
  // that fit, so size - at can't wrap.
  for (size_t at = kJournalMagicSize; size - at >= 5;) {
    const uint8_t kind = data[at];
    const uint32_t n = EkLoadLe32(data + at + 1);
    // Checked before the payload is touched. With size 20 and at 8, 20 - 8 - 5 = 7 bytes remain: n
    // = 7 fits, n = 8 ends the reading.
    if (kind < 1 || kind > static_cast<uint8_t>(EkJournalKind::kCommit) || n > kMaxJournalPayload || size - at - 5 < n)
      break;
    EkJournalRecord record;
    record.kind = static_cast<EkJournalKind>(kind);
    Fields f(data + at + 5, n);
    bool good = true;
    if (record.kind == EkJournalKind::kEntry)
      good = ReadEntry(f, &record.entry);
    else if (record.kind == EkJournalKind::kCommit)
      good = n == 0;
    else
      good = n >= 1 && n <= kMaxPath && f.Bytes(n, &record.path) && record.path.find('\0') == std::string::npos;
    if (!good) break;
    records.push_back(std::move(record));
    at += 5 + n;
  }
  return records;
}
