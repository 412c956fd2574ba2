// The online preset exchange: the start rule, the exchange run, the merge of
// received presets and the stamping of exchange indexes (the reply format is
// drawn in ek_preset_exchange.h). Trees are walked per level with a stack of
// their own: received documents may nest folders thousands of levels deep.
#include "presets/ek_preset_exchange.h"

#include "controls/ek_content.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "presets/ek_presets_file.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "streams/net/ek_http_stream.h"
#include "streams/net/ek_url_split.h"
#include "widgets/dialogs/ek_progress_window.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

namespace {

const EkString kPreset("preset");
const EkString kDirectory("Directory");
const EkString kName("name");
const EkString kFolderName("Name");
const EkString kIndex("ExchangeIndex");
const EkString kLastExchange("LastOnlineExchange");

// While this is null, Now reads the local system time.
EkDateTime (*g_clock)() = nullptr;

bool Is(const EkXmlItem& item, const EkString& name) { return item.GetName().CompareNoCase(name) == 0; }

bool IsEmptyElement(const EkXmlItem& item) { return item.Attributes().IsEmpty() && item.SubItems().IsEmpty(); }

// An index as the exchange reads it: decimal, held to 32 bits so that one more
// than the largest always fits.
int64_t ReadIndex(const EkXmlItem& item, int64_t missing) {
  const int32_t i = item.FindAttributeIndex(kIndex);
  // The caller chooses what a missing index means: 0 for the local document, -1 for a received
  // preset, which therefore counts as older than a document that was never exchanged.
  if (i < 0) return missing;
  return std::clamp<int64_t>(item.Attributes()[i]->value.ToInteger(), INT32_MIN, INT32_MAX);
}

[[noreturn]] void ThrowNoServer() { throw EkException(EkTranslate("Could not access the preset exchange server.")); }

// Names compared without regard to case, spread over buckets by their
// case-folded hash, each bucket sorted.
template <class Value, int32_t Buckets>
class NameSet {
 public:
  // Inserts ahead of an equal name, so among names differing only in case Find returns the one
  // added last.
  void Add(const EkString& name, Value value) {
    auto& bucket = buckets_[Bucket(name)];
    auto at = std::lower_bound(bucket.begin(), bucket.end(), name, [](const auto& entry, const EkString& key) {
      return entry.first.CompareNoCase(key) < 0;
    });
    bucket.insert(at, {name, value});
  }
  // The pointer leads into a bucket and holds only until the next Add; null means the name is not
  // in the set.
  const Value* Find(const EkString& name) const {
    const auto& bucket = buckets_[Bucket(name)];
    auto at = std::lower_bound(bucket.begin(), bucket.end(), name, [](const auto& entry, const EkString& key) {
      return entry.first.CompareNoCase(key) < 0;
    });
    return at != bucket.end() && at->first.CompareNoCase(name) == 0 ? &at->second : nullptr;
  }

 private:
  // The hash is made unsigned before the remainder, since a negative one would give an index
  // outside the array.
  static size_t Bucket(const EkString& name) { return static_cast<uint32_t>(name.HashNoCase()) % Buckets; }
  std::vector<std::pair<EkString, Value>> buckets_[Buckets];
};

// Whether a local preset has been through an exchange: its own "ExchangeIndex",
// or, packed, one inside its data (packing moves it there). One that cannot be
// unpacked counts as exchanged: what it holds is unknown.
bool WasExchanged(const EkXmlItem& preset) {
  if (preset.FindAttributeIndex(kIndex) >= 0) return true;
  if (!EkPresetManagerBase::IsPacked(preset)) return false;
  try {
    EkXmlItem plain;
    EkPresetManagerBase::ReadPackedPreset(preset, plain);
    return plain.FindAttributeIndex(kIndex) >= 0;
  } catch (const EkException&) {
    return true;
  }
}

// Decides which presets are not uploaded: those without a name, those whose name begins with
// "Preset" in any case, and those already exchanged. "PRESET 4" stays, "My Preset" may go. The
// name is tested first because WasExchanged may have to unpack the data.
bool StaysHome(const EkXmlItem& preset) {
  const int32_t i = preset.FindAttributeIndex(kName);
  if (i < 0) return true;
  static const EkString prefix("Preset");
  const EkString& name = preset.Attributes()[i]->value;
  if (name.Length() >= prefix.Length() && name.CompareNoCase(0, prefix, 0, prefix.Length()) == 0) return true;
  return WasExchanged(preset);
}

enum class Verdict { Keep, Descend, Remove, Abandon };

// Walks below root, parents before children, asking visit about every
// element: kept as it is, kept and its sub-elements visited, removed with its
// content, or the walk abandoned (false).
template <class Visit>
bool Prune(EkXmlItem& root, Visit&& visit) {
  // Holds elements whose sub-elements are still to be visited. The list taken from the last one
  // belongs to the element and not to this vector, so pushing further elements in the loop does
  // not disturb it.
  std::vector<EkXmlItem*> open{&root};
  while (!open.empty()) {
    auto& subs = open.back()->SubItems();
    open.pop_back();
    for (int32_t i = 0; i < subs.Count();) {
      EkXmlItem* sub = subs[i];
      switch (visit(*sub)) {
        // Elements removed before this point stay removed, so after false the tree may be half
        // pruned and should not be used.
        case Verdict::Abandon: return false;
        // Deleting moves the next element to index i, so continue skips the increment; with it,
        // every element after a removed one would be missed.
        case Verdict::Remove: sub->Delete(); continue;
        case Verdict::Descend: open.push_back(sub); break;
        case Verdict::Keep: break;
      }
      ++i;
    }
  }
  return true;
}

int32_t HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The progress window of one run; it goes with the run, also on failure.
class ExchangeProgress {
 public:
  explicit ExchangeProgress(EkControl* owner)
      : window_(std::make_unique<EkProgressWindow>(
            EkContentHandle::FromText(EkTranslate("Searching for internet connection for online preset exchange"),
                                      EkContentData::kDefaultTextAlignment),
            owner, 0.0, 5.0, 0.0, true, 1)) {
    window_->ShowAndActivate();
  }
  ~ExchangeProgress() { Close(); }
  ExchangeProgress(const ExchangeProgress&) = delete;
  ExchangeProgress& operator=(const ExchangeProgress&) = delete;

  // Checks for cancel, then moves the bar.
  void Step(double position) {
    window_->SetPosition(position, EkProgressLine(0));
    if (EkPresetExchange::progressObserver) EkPresetExchange::progressObserver(*window_);
  }
  void Advance() { Step(window_->positions[0] + 1); }
  void Line(const EkString& text) {
    window_->SetLineText(EkContentHandle::FromText(text, EkContentData::kDefaultTextAlignment), EkProgressLine(0));
  }
  // May be called twice: the run closes the window itself at the end, and the destructor then
  // finds nothing left to do.
  void Close() {
    if (window_ == nullptr) return;
    window_->DestroyWindowTree();
    window_.reset();
  }

 private:
  std::unique_ptr<EkProgressWindow> window_;
};

// The reply body, at most limit bytes; false when there is more.
bool ReadBody(EkHTTPStream& http, std::vector<uint8_t>& body, int64_t limit) {
  uint8_t block[65536];
  for (;;) {
    const int32_t got = http.Read(block, sizeof block);
    if (got <= 0) return true;
    // Tested before the block is appended, so the body never grows past the limit; a body of
    // exactly limit bytes is accepted.
    if (static_cast<int64_t>(body.size()) + got > limit) return false;
    body.insert(body.end(), block, block + got);
  }
}

// The first line of the reply body, read no further than a line's worth.
EkString ReadFirstLine(EkHTTPStream& http) {
  // Stops at a line feed, at the end of the body or at the size limit, whichever comes first. The
  // line feed is dropped, a carriage return before it is kept.
  std::string line;
  char c;
  while (line.size() < static_cast<size_t>(EkHTTPStream::kMaxHeadLine) && http.Read(&c, 1) == 1 && c != '\n')
    line.push_back(c);
  return EkString::FromUtf8(line);
}

// The two fields both requests start with: the kind of preset and the command, "receive" or
// "send".
EkList<EkStringPair> Form(const EkString& id, const char* command) {
  EkList<EkStringPair> fields;
  fields.Add(EkStringPair{"id", id});
  fields.Add(EkStringPair{"cmd", command});
  return fields;
}

}  // namespace

namespace EkPresetExchange {

std::function<void(EkProgressWindow&)> progressObserver;

EkDateTime Now() { return g_clock != nullptr ? g_clock() : GetLocalDateTime(); }

void SetClock(EkDateTime (*clock)()) { g_clock = clock; }

// Turns the hexadecimal body into bytes, inflates them and parses the result; bytes that do not
// inflate are parsed as they are. False covers a body over the limit, a character that is no hex
// digit, a parse failure and a document with neither attributes nor content. After false, received
// may hold part of a document.
bool ReadReply(const uint8_t* body, size_t size, EkXmlItem& received) {
  // Emptied first, so nothing from an earlier use survives a failure.
  received.CopyFrom(EkXmlItem());
  if (static_cast<uint64_t>(size) > static_cast<uint64_t>(kMaxExchangeReplyBytes)) return false;
  EkMemoryStream bytes;
  std::vector<uint8_t> block;
  block.reserve(4096);
  // Takes two digits at a time: "3C" gives 3 * 16 + 12 = 60. A single character left at the end is
  // not looked at, so one trailing line feed does no harm, while one in the middle rejects the
  // reply.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const int32_t high = HexValue(body[i]), low = HexValue(body[i + 1]);
    if (high < 0 || low < 0) return false;
    block.push_back(static_cast<uint8_t>(high * 16 + low));
    // Bytes are handed to the stream in blocks instead of one by one; the part block left after
    // the loop is written below.
    if (block.size() == 4096) {
      bytes.Write(block.data(), static_cast<int32_t>(block.size()));
      block.clear();
    }
  }
  if (!block.empty()) bytes.Write(block.data(), static_cast<int32_t>(block.size()));
  try {
    bytes.Seek(0, EkSeekBegin);
    EkMemoryStream inflated;
    bool tooLarge = false;
    bool parsed;
    if (EkInflateLimited(bytes, inflated, kMaxExchangeDocumentBytes, tooLarge)) {
      inflated.Seek(0, EkSeekBegin);
      parsed = EkParsePresetsXml(inflated, received);
    } else {
      // Inflating fails for two reasons: a result over the limit ends here, and anything else is
      // tried as plain text.
      if (tooLarge) return false;
      // The attempt to inflate has read from the stream, so it is set back to the start.
      bytes.Seek(0, EkSeekBegin);
      parsed = EkParsePresetsXml(bytes, received);
    }
    return parsed && !IsEmptyElement(received);
  } catch (const EkException&) {
    return false;
  }
}

// Drops received presets older than localIndex and reports the largest index found. With
// localIndex 5, presets at 3, 5 and 7 leave 5 and 7, and largest is 7. False means the document is
// unusable and must not be merged.
bool FilterReceived(EkXmlItem& received, int64_t localIndex, int64_t& largest) {
  largest = 0;
  int32_t presets = 0;
  return Prune(received, [&](EkXmlItem& sub) {
    if (Is(sub, kPreset)) {
      // Removed presets count toward the limit too. The name is demanded here because
      // MergeExchangedPresets reads it as a required attribute.
      if (sub.FindAttributeIndex(kName) < 0 || ++presets > kMaxExchangePresets) return Verdict::Abandon;
      const int64_t index = ReadIndex(sub, -1);
      // Taken before the preset is judged, so removed ones are included; as it starts at 0, a
      // missing index of -1 cannot lower it.
      largest = std::max(largest, index);
      return index < localIndex ? Verdict::Remove : Verdict::Descend;
    }
    // The merge looks folders up by this attribute, so a document with a nameless one is refused
    // whole.
    if (Is(sub, kDirectory) && sub.FindAttributeIndex(kFolderName) < 0) return Verdict::Abandon;
    return Verdict::Descend;
  });
}

int32_t SelectUpload(const EkXmlItem& local, EkXmlItem& upload) {
  // Works on a copy, so the local document keeps the presets that are pruned here.
  upload.CopyFrom(local);
  int32_t staying = 0;
  Prune(upload, [&](EkXmlItem& sub) {
    if (Is(sub, kPreset)) {
      if (StaysHome(sub)) return Verdict::Remove;
      ++staying;
      // A preset is counted and sent whole; its content is not searched.
      return Verdict::Keep;
    }
    return Is(sub, kDirectory) ? Verdict::Descend : Verdict::Keep;
  });
  // Then, once the presets are gone, folders with neither attributes nor content.
  Prune(upload, [&](EkXmlItem& sub) {
    if (!Is(sub, kDirectory)) return Verdict::Keep;
    return IsEmptyElement(sub) ? Verdict::Remove : Verdict::Descend;
  });
  return staying;
}

// Compressed and then written as hex digits, the same form ReadReply takes apart.
EkString EncodeUpload(const EkXmlItem& upload) {
  EkMemoryStream packed;
  upload.SaveZLib(packed, "utf-8");
  return packed.ToHexText(true);
}

bool IsUploadAccepted(const EkString& firstLine) {
  EkString line = firstLine;
  line.Trim();
  return line.EqualsNoCase("OK");
}

bool IsDue(bool hasLast, const EkString& lastText, const EkDateTime& now, int32_t intervalDays) {
  if (!hasLast) return true;
  int64_t last;
  try {
    last = EkDateTime::Parse(lastText).ToSeconds();
  } catch (const EkException&) {
    // An unreadable time must not keep the window shut for good: the run
    // writes a valid one.
    return true;
  }
  const int64_t limit = static_cast<int32_t>(static_cast<uint32_t>(intervalDays) * 86400u);
  // Strictly more than the interval: 7 days make 604800 seconds, and a run exactly that long ago
  // is not yet due.
  return now.ToSeconds() - last > limit;
}

}  // namespace EkPresetExchange

// Stamps presets in the directory and in its nested folders and returns how many were changed.
// Without overwrite, presets that already have an index keep it. Only folders are descended into,
// so presets below other elements are not reached.
int32_t EkPresetManagerBase::SetPresetExchangeIndex(EkXmlItem& directory, bool overwrite, const EkString& text) {
  int32_t changed = 0;
  std::vector<EkXmlItem*> open{&directory};
  while (!open.empty()) {
    EkXmlItem* folder = open.back();
    open.pop_back();
    for (EkXmlItem* sub : folder->SubItems()) {
      if (Is(*sub, kDirectory)) {
        open.push_back(sub);
      } else if (Is(*sub, kPreset) && (overwrite || sub->FindAttributeIndex(kIndex) < 0)) {
        sub->SetAttribute(kIndex, text);
        ++changed;
      }
    }
  }
  return changed;
}

// Adds received presets whose names the matching local folder does not have yet, stamps them with
// index and returns their number. A local preset wins over a received one of the same name: with
// "Lead" present, "LEAD" is skipped and "Bass" copied.
int32_t EkPresetManagerBase::MergeExchangedPresets(EkXmlItem& local, EkXmlItem& received, int64_t index) {
  const EkString indexText = EkString::FromInt64(index);
  int32_t added = 0;
  std::vector<std::pair<EkXmlItem*, EkXmlItem*>> open{{&local, &received}};
  while (!open.empty()) {
    // The pair is copied out, because pop_back below ends the life of the stack's own.
    auto [into, from] = open.back();
    open.pop_back();
    // Both sets are made anew for each pair of folders, since names need to differ only within one
    // folder.
    NameSet<bool, 32> names;
    NameSet<EkXmlItem*, 8> folders;
    for (EkXmlItem* sub : into->SubItems()) {
      if (Is(*sub, kPreset)) {
        const int32_t i = sub->FindAttributeIndex(kName);
        if (i >= 0) names.Add(sub->Attributes()[i]->value, true);
      }
    }
    // The received lists are taken before anything is appended, so that the
    // local copies are not met again.
    std::vector<EkXmlItem*> presets, subFolders;
    for (EkXmlItem* sub : from->SubItems()) {
      if (Is(*sub, kPreset)) presets.push_back(sub);
      if (Is(*sub, kDirectory)) subFolders.push_back(sub);
    }
    for (EkXmlItem* preset : presets) {
      if (names.Find(preset->GetRequiredAttribute(kName)) != nullptr) continue;
      auto* copy = new EkXmlItem(into, preset->GetName());
      copy->CopyFrom(*preset);
      // Replaces the index the preset came with, and marks the copy as exchanged so that
      // SelectUpload does not send it back.
      copy->SetAttribute(kIndex, indexText);
      ++added;
    }
    for (EkXmlItem* sub : into->SubItems())
      if (Is(*sub, kDirectory)) folders.Add(sub->GetRequiredAttribute(kFolderName), sub);
    for (EkXmlItem* folder : subFolders) {
      if (EkXmlItem* const* known = folders.Find(folder->GetRequiredAttribute(kFolderName))) {
        // The folder exists on both sides, so the pair is put on the stack and merged later
        // instead of being copied.
        open.emplace_back(*known, folder);
        continue;
      }
      auto* copy = new EkXmlItem(into, folder->GetName());
      copy->CopyFrom(*folder);
      // A folder unknown here is copied whole, so the presets inside it are stamped and counted in
      // one go.
      added += SetPresetExchangeIndex(*copy, true, indexText);
    }
  }
  return added;
}

// One whole run: download, merge, upload of presets not yet exchanged, save. It works on its own
// copy of the presets file and returns the number of presets added; failure of either request ends
// in an EkException.
int32_t EkPresetManagerBase::ExchangeOnline(EkString address, EkControl* ownerControl) {
  EkXmlItem local(nullptr, "presets");
  // A damaged file is not replaced by what its reader left behind.
  if (!ReadPresetsFile(local)) local.SetName("presets");
  const EkString path = GetPresetsPath();
  // Set before anything is sent, so that the save after a failed download records the attempt and
  // the next one waits for the interval.
  local.SetAttribute(kLastExchange, EkPresetExchange::Now().ToText());
  auto save = [&] {
    // The folder may not exist before the first save, so it is created when missing.
    const EkString folder = path.FileDirectory();
    if (!folder.IsEmpty() && !EkFileSystem::Exists(folder)) EkFileSystem::CreatePath(folder);
    local.SaveFile(path, false, "utf-8");
  };

  ExchangeProgress progress(ownerControl);
  EkString host, urlPath;
  uint16_t port = 80;
  EkUrl::Split(address, host, urlPath, port);

  EkXmlItem received;
  bool answered = false;
  try {
    EkHTTPStream http;
    EkList<EkStringPair> fields = Form(typeName, "receive");
    http.OpenPost(host, urlPath, &fields, port);
    progress.Step(1);
    progress.Line(EkTranslate("Performing online preset exchange"));
    // No redirect is followed: the form goes to the address given and nowhere else.
    if (http.Request(0)) {
      std::vector<uint8_t> body;
      if (ReadBody(http, body, kMaxExchangeReplyBytes))
        answered = EkPresetExchange::ReadReply(body.data(), body.size(), received);
    }
  } catch (const EkException&) {
    answered = false;
  }
  int64_t largest = 0;
  if (answered) answered = EkPresetExchange::FilterReceived(received, ReadIndex(local, 0), largest);
  if (!answered) {
    // Nothing has been merged yet, so beyond what was read from the file this writes only the time
    // of the attempt.
    save();
    ThrowNoServer();
  }
  progress.Step(2);

  // One above the largest index received, so the new stamps exceed all of them: 7 gives 8.
  const int32_t added = MergeExchangedPresets(local, received, largest + 1);
  progress.Step(3);
  EkXmlItem upload;
  // Has to stand between the merge and the stamping below. Merged presets already carry an index
  // and are left out; had the local ones been stamped first, none would be left to send.
  const int32_t staying = EkPresetExchange::SelectUpload(local, upload);
  progress.Step(4);

  if (staying > 0) {
    // Marks local presets without an index as exchanged, so the next run does not send them again.
    // The upload is a separate copy and goes out without this stamp.
    SetPresetExchangeIndex(local, false, "0");
    EkList<EkStringPair> fields = Form(typeName, "send");
    fields.Add(EkStringPair{"data", EkPresetExchange::EncodeUpload(upload)});
    EkHTTPStream http;
    http.OpenPost(host, urlPath, &fields, port);
    bool accepted = false;
    try {
      // Needs both a successful request and a first line of "OK", in any case.
      accepted = http.Request(0) && EkPresetExchange::IsUploadAccepted(ReadFirstLine(http));
    } catch (const EkException&) {
      accepted = false;
    }
    // Leaves before the save: after a refused upload the file stays as it was, without merged
    // presets, stamps or the time of the run.
    if (!accepted) ThrowNoServer();
  }
  progress.Advance();
  // Becomes the localIndex of the next run, which drops received presets below it.
  local.SetAttribute(kIndex, EkString::FromInt64(largest + 1));
  save();
  progress.Advance();
  progress.Close();
  return added;
}

// Runs an exchange when an address is set and the interval has passed. True only when presets were
// added and the document was read again, so a caller then has to refresh whatever it built from
// the old content.
bool EkPresetManagerBase::ExchangeIfDue(EkXmlItem& document, EkControl* ownerControl) {
  if (exchangeAddress.IsEmpty()) return false;
  const int32_t last = document.FindAttributeIndex(kLastExchange);
  if (!EkPresetExchange::IsDue(last >= 0, last >= 0 ? document.Attributes()[last]->value : EkString(),
                               EkPresetExchange::Now(), exchangeInterval))
    return false;
  int32_t added = 0;
  try {
    added = ExchangeOnline(exchangeAddress, ownerControl);
  } catch (const EkException&) {
    // A failed exchange is not reported; the caller goes on with the document it has.
    return false;
  }
  if (added <= 0) return false;
  // ExchangeOnline changed the file through its own copy, so the added presets reach this document
  // only by reading it again.
  ReadPresetsFile(document);
  return true;
}
