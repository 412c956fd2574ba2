/*
 * Turns a definition and its source folder into a packed library, joins a library to an installer
 * program, and lists what packed files hold. CollectEntries makes records that point at the
 * definition's own elements; WriteLibrary finds equal contents, has one copy of each stored, fills
 * in the elements and then writes the definition itself as the index, with a fixed-size trailer
 * behind it. The elements are changed in place, so the index has to come after the entries. A
 * library's sources are read through SourceFile, which throws when a file changes during the read.
 * Output files go through PendingOutput: they grow under a temporary name, Commit puts them in
 * place, and the destructor removes them if Commit did not succeed.
 */
#include "tools/packer/ek_packer.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "installer/definition/ek_definition_check.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_interrupt.h"
#include "installer/engine/ek_sfx.h"
#include "os/ek_os_files.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"

#include "os/ek_os_below.h"
#include "os/ek_os_replace.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace EkPacker {

namespace {

// Stores all eight bytes, low byte first, and writes the first `bytes` of them, so `bytes` may be
// at most 8. With 4, the value 0x0102 is written as 02 01 00 00 and the upper half of v is
// dropped.
void WriteLe(EkStream& s, uint64_t v, int bytes) {
  uint8_t b[8];
  EkStoreLe64(b, v);
  s.Write(b, bytes);
}

// Copies source into target through a compressor chosen by the flags; md5,
// when given, sees the unpacked bytes.
int64_t CopyPacked(EkStream& source, EkStream& target, bool packed, bool bzip2, EkMD5Stream* md5 = nullptr) {
  // The result is how far the target moved, which is the packed size and not the number of bytes
  // read. It counts from here because the target may already hold other data.
  int64_t before = target.GetPosition();
  // Copies from the source's current position to its end in pieces of 64 KiB. A caller that has
  // just filled the source has to seek back first.
  auto pump = [&](EkStream& to) {
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
      int32_t n = source.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
      if (n <= 0) break;
      to.Write(buffer.data(), n);
      if (md5 != nullptr) md5->Write(buffer.data(), n);
    }
  };
  if (!packed) {
    pump(target);
  } else if (bzip2) {
    EkBZIPStream codec(&target, true, 100);
    pump(codec);
    // A compressor holds bytes back until it is ended, so it must be finished before the target's
    // position is read below; otherwise the size would come out short.
    codec.Terminate();
    codec.Close();
  } else {
    EkZLibStream codec(&target, true, 100);
    pump(codec);
    codec.Terminate();
    codec.Close();
  }
  return target.GetPosition() - before;
}

// Calls file for each payload file and group for each group, in the
// definition's order.
void InDefinitionOrder(const EkDefinition::Model& model,
                       const std::function<void(const EkDefinition::PayloadFile&)>& file,
                       const std::function<void(const EkDefinition::Group&)>& group) {
  // `next` runs on across the groups, so the payload files must be sorted by groupsBefore. The
  // outer loop goes one step past the last group to reach the files behind it: with two groups and
  // files whose groupsBefore is 0, 1 and 2, the calls are file, group, file, group, file.
  size_t next = 0;
  for (size_t g = 0; g <= model.groups.size(); ++g) {
    for (; next < model.payloadFiles.size() && model.payloadFiles[next].groupsBefore <= g; ++next)
      file(model.payloadFiles[next]);
    if (g < model.groups.size()) group(model.groups[g]);
  }
}

// Where a file's source is found, beside where it lies in its group.
struct Placed {
  // An index into the entries, not a pointer, since that vector still grows while the places are
  // collected.
  size_t entry;
  EkString groupRoot, inGroup;
};

// A file whose source is a link that stays inside the group's folder (as
// written and as it resolves there) is packed as the link.
void ClassifyLink(Entry& entry, const EkString& sourceDir, const EkString& groupRoot, const EkString& inGroup) {
  // Each early return leaves isLink unset, and the entry is then packed by the contents its source
  // leads to. Only the given entry is changed, which lets CollectEntries run this on several
  // threads.
  if (entry.item->Name().CompareNoCase(EkDefinition::kFile) != 0) return;
  const ekos::BelowEntry found = entry.below->Find(entry.relative.Utf8(), true, false);
  if (found.kind != ekos::BelowEntry::kLink) return;
  const EkString text = EkString::FromUtf8(found.linkText);
  if (!EkDefinition::LinkStaysInGroup(*entry.item, text)) return;
  // The search starts at the group's folder and not at the source folder. A link that leaves the
  // group but stays among the sources is therefore packed as the file it leads to, since its
  // target need not be installed beside it.
  const ekos::BelowEntry target =
      ekos::FindBelow(EkString::CombinePath(sourceDir, groupRoot).Utf8(), inGroup.Utf8(), false, false);
  if (target.kind != ekos::BelowEntry::kFile && target.kind != ekos::BelowEntry::kFolder) return;
  entry.isLink = true;
  entry.link = text;
}

// The files of a group to pack, in order: each source below the group's
// folder `dir`, by the "dir" names and the file's name.
void CollectGroup(const EkDefinition::Group& group, int32_t groupIndex, const EkString& dir, const EkString& sourceDir,
                  std::vector<Entry>& out, std::vector<Placed>& placed) {
  using EkDefinition::Op;
  // Both run parallel to group.entries and are filled for folders, for their children to read. A
  // folder must come before what lies in it, or the child would be joined to an empty path.
  std::vector<EkString> source(group.entries.size()), inGroup(group.entries.size());
  const std::vector<EkString> paths = group.PathsInGroup();
  for (size_t i = 0; i < group.entries.size(); ++i) {
    const EkDefinition::Entry& e = group.entries[i];
    const EkString& parentSource = e.parent < 0 ? dir : source[static_cast<size_t>(e.parent)];
    const EkString parentInGroup = e.parent < 0 ? EkString() : inGroup[static_cast<size_t>(e.parent)];
    if (e.dir) {
      source[i] = EkString::CombinePath(parentSource, e.name);
      inGroup[i] = EkString::CombinePath(parentInGroup, e.name);
      continue;
    }
    if (e.op != Op::kCreate && e.op != Op::kUpdate) continue;
    // With fromPath, the group's path names the file itself, so neither the folders nor the
    // entry's name take part. Such an entry gets no group index or path below, and these are what
    // hard links are built from.
    const EkString relative = e.fromPath ? group.path : EkString::CombinePath(parentSource, e.name);
    // The definition's own element, which the packer fills in.
    Entry entry{const_cast<EkXmlItem*>(e.item), EkString::CombinePath(sourceDir, relative), sourceDir, relative};
    entry.hasMode = e.hasMode;
    if (!e.fromPath) {
      entry.group = groupIndex;
      entry.groupPath = paths[i];
    }
    // Taken before the push_back below, out.size() is the index the entry is about to get.
    placed.push_back(
        {out.size(), dir, e.fromPath ? group.path.FileName() : EkString::CombinePath(parentInGroup, e.name)});
    out.push_back(std::move(entry));
  }
}

}  // namespace

// Gives the three octal digits of the mode, without write permission for group and others and
// without any bits above the nine permission bits: 0664 becomes "644", 0777 becomes "755" and 0600
// stays "600". The mask also keeps the first digit within 0 to 7.
EkString PackedMode(uint32_t sourceMode) {
  const uint32_t bits = sourceMode & 0755;
  const std::string text = {static_cast<char>('0' + (bits >> 6)), static_cast<char>('0' + ((bits >> 3) & 7)),
                            static_cast<char>('0' + (bits & 7))};
  return EkString::FromUtf8(text);
}

// An empty string means that the source is a regular file and can be packed; callers test for
// that. Other kinds give a whole sentence that names the file.
EkString SourceProblem(const ekos::BelowEntry& found, const EkString& folder, const EkString& file) {
  using Kind = ekos::BelowEntry;
  switch (found.kind) {
    case Kind::kFile: return EkString();
    case Kind::kLeaves:
    case Kind::kDangling: {
      const EkString link = EkString::FromUtf8(found.step);
      // A link that leads outside is reported as such only when something exists there. If nothing
      // does, the message calls it dangling, which is the more useful thing to know.
      const EkString what = found.kind == Kind::kLeaves && EkFileSystem::Exists(EkString::CombinePath(folder, link))
                                ? EkString("a link that leads outside the source folder")
                                : EkString("a dangling link");
      const EkString target = EkString::FromUtf8(found.linkText);
      // The step that failed may be a folder on the way. For "a/b/c.txt" with "a/b" a link, the
      // message names both; when the file itself is the link, naming it once is enough.
      return link == file ? EkFormat("the source file \"{0}\" is {1} (to \"{2}\").", file, what, target)
                          : EkFormat("the source file \"{0}\": \"{1}\" is {2} (to \"{3}\").", file, link, what, target);
    }
    case Kind::kFolder: return EkFormat("the source file \"{0}\" is a folder, not a file.", file);
    case Kind::kOther:
      return EkFormat("the source file \"{0}\" is no regular file (a FIFO, a device or a socket).", file);
    case Kind::kFailed:
      // No error code, or ENOENT, just means that nothing is there, so these go on to the message
      // that the file is not in the source folder. Other codes are shown with the system's text.
      if (found.error != 0 && found.error != ENOENT)
        return EkFormat("the source file \"{0}\" cannot be read: {1}", file,
                        EkString::FromUtf8(ekos::ErrorText(found.error)));
      [[fallthrough]];
    default: return EkFormat("the source file \"{0}\" is not in the source folder.", file);
  }
}

namespace {

// The entry's folder and path there.
std::pair<EkString, EkString> FolderOf(const Entry& entry) {
  // An entry without a folder of its own is looked up in the directory part of its source path, so
  // that directory takes the source folder's place in the search.
  if (!entry.folder.IsEmpty()) return {entry.folder, entry.relative};
  return {entry.sourcePath.FileDirectory(), entry.sourcePath.FileName()};
}

// The entry's source found below its folder (FindBelow).
ekos::BelowEntry FindSource(const Entry& entry, bool open) {
  // CollectEntries gives its entries one shared BelowFolder. An entry without it is searched for
  // from its folder anew, with the same arguments.
  if (entry.below != nullptr) return entry.below->Find(entry.relative.Utf8(), false, open);
  const auto [folder, relative] = FolderOf(entry);
  return ekos::FindBelow(folder.Utf8(), relative.Utf8(), false, open);
}

}  // namespace

EkString LogicalFromHost(const std::string& hostPath) {
  std::string logical;
  if (ekos::LogicalFromHost(hostPath, &logical)) return EkString::FromUtf8(logical);
  // No drive covers the path (EK_SYSROOT moves C:): map the host root as H:.
  ekos::MapDrive('H', "/");
  if (ekos::LogicalFromHost(hostPath, &logical)) return EkString::FromUtf8(logical);
  throw EkException(EkFormat("The path {0} cannot be reached.", EkString::FromUtf8(hostPath)));
}

std::vector<Entry> CollectEntries(EkXmlItem& definition, const EkDefinition::Model& model, const EkString& sourceDir) {
  // The entries get their elements from the model and are written to later. Elements of another
  // tree would take the attributes while the index, written from this definition, went without
  // them.
  if (model.root != &definition) throw EkException("The model is not the definition's.");
  std::vector<Entry> entries;
  std::vector<Placed> placed;
  InDefinitionOrder(
      model,
      [&](const EkDefinition::PayloadFile& f) {
        entries.push_back(
            Entry{const_cast<EkXmlItem*>(f.item), EkString::CombinePath(sourceDir, f.name), sourceDir, f.name});
      },
      [&](const EkDefinition::Group& group) {
        // A group's path may name a file instead of a folder. For "bin/tool.exe" that is no
        // folder, dir becomes "bin", while an entry marked fromPath still uses the whole path.
        EkString dir = group.path;
        if (!dir.IsEmpty() && !EkFileSystem::DirectoryExists(EkString::CombinePath(sourceDir, dir)))
          dir = group.path.FileDirectory();
        // The index comes from the address of the group, which works because InDefinitionOrder
        // hands on a reference to the vector's own element. A copy passed there would break the
        // subtraction.
        CollectGroup(group, static_cast<int32_t>(&group - model.groups.data()), dir, sourceDir, entries, placed);
      });
  const auto below = std::make_shared<ekos::BelowFolder>(sourceDir.Utf8());
  for (Entry& e : entries) e.below = below;
  // Runs after all entries are collected, since the workers hold references into the vector and it
  // must not grow meanwhile. Zero workers means one thread per processor.
  ForEachOnWorkers(placed.size(), 0, [&](size_t i) {
    ClassifyLink(entries[placed[i].entry], sourceDir, placed[i].groupRoot, placed[i].inGroup);
  });
  return entries;
}

std::vector<Entry> CollectEntries(EkXmlItem& definition, const EkString& sourceDir) {
  return CollectEntries(definition, EkDefinition::ReadPackedParts(definition), sourceDir);
}

SourceFile::SourceFile(const Entry& entry) {
  const auto [folder, relative] = FolderOf(entry);
  // Searches and opens in one step: the descriptor read below belongs to the very file that was
  // checked, not to whatever a second lookup by path might find.
  const ekos::BelowEntry found = FindSource(entry, true);
  const EkString problem = SourceProblem(found, folder, relative);
  if (!problem.IsEmpty()) throw EkException(EkFormat("\"{0}\": {1}", entry.sourcePath, problem), EkErrOpen);
  file_ = ekos::FileFromDescriptor(found.descriptor);
  if (file_ == nullptr)
    throw EkException(EkFormat("\"{0}\" cannot be read: {1}", entry.sourcePath,
                               EkString::FromUtf8(ekos::ErrorText(ekos::LastError()))),
                      EkErrOpen);
  path_ = entry.sourcePath;
  device_ = found.device;
  inode_ = found.inode;
  // Size and time are taken from the open file and not from the earlier search. They set how far
  // Read goes, and CheckUnchanged compares against them.
  if (!ekos::FileStamp(file_, &size_, &modified_))
    throw EkException(
        EkFormat("\"{0}\" cannot be read: {1}", path_, EkString::FromUtf8(ekos::ErrorText(ekos::LastError()))),
        EkErrOpen);
}

SourceFile::~SourceFile() {
  if (file_ != nullptr) ekos::FileClose(file_);
}

int32_t SourceFile::Read(void* buffer, int32_t count) {
  const int64_t left = size_ - read_;
  // An empty file has nothing left at the first call, so its check happens here. For other files
  // the check was already made by the call that read the last byte.
  if (left <= 0) CheckUnchanged();
  if (count <= 0 || left <= 0) return 0;
  // Reading stops at the size noted on opening. With 100 bytes and a buffer of 64, the calls
  // return 64, 36 and 0, and the second one makes the check. Bytes added meanwhile are not
  // returned but make that check throw.
  const size_t want = static_cast<size_t>(std::min<int64_t>(count, left));
  const size_t got = ekos::FileRead(file_, buffer, want);
  if (got < want && ekos::FileError(file_)) EkStream::ThrowReadError();
  read_ += static_cast<int64_t>(got);
  // Ended early (it shrank), or read whole: is it as it was?
  if (got < want || read_ == size_) CheckUnchanged();
  return static_cast<int32_t>(got);
}

void SourceFile::CheckUnchanged() {
  if (checked_) return;
  // Set before the comparison, so the file is looked at once however often Read is called after
  // the end. A caller that stops early, as when only the first bytes are hashed, may not reach the
  // check at all.
  checked_ = true;
  int64_t size = 0, modified = 0;
  if (!ekos::FileStamp(file_, &size, &modified)) EkStream::ThrowReadError();
  if (size == size_ && modified == modified_) return;
  const EkString how = size < size_   ? EkFormat("it shrank from {0} to {1} bytes", size_, size)
                       : size > size_ ? EkFormat("it grew from {0} to {1} bytes", size_, size)
                                      : EkString("it was written to");
  throw EkException(
      EkFormat("\"{0}\" changed while it was packed ({1}); pack again once nothing writes to it.", path_, how),
      EkErrOpen);
}

namespace {

// The entries whose bytes are stored, and for each entry the one whose
// stored bytes it takes (itself when stored). Two names of one file are one;
// files of one size are compared by their MD5.
std::vector<size_t> SameContent(std::vector<Entry>& entries, int32_t workers, std::vector<size_t>& sameFile) {
  // `same` follows the content and `sameFile` the file. If entry 1 is a second name of entry 0,
  // and entry 2 another file with equal bytes, then sameFile is 0, 0, 2 and same is 0, 0, 0. Only
  // entries that map to themselves in `same` get stored, while hard links are built from sameFile.
  std::vector<size_t> same(entries.size());
  sameFile.resize(entries.size());
  std::map<std::pair<uint64_t, uint64_t>, size_t> byFile;
  std::map<int64_t, std::vector<size_t>> bySize;
  std::vector<std::pair<uint64_t, uint64_t>> ids(entries.size());
  // Each source looked at on the workers; the first problem in order stops.
  std::vector<EkString> problems(entries.size());
  ForEachOnWorkers(entries.size(), workers, [&](size_t i) {
    // Each call writes just the slots of its own index, and those vectors have their full size
    // already. Problems are kept as text instead of thrown here, so the one reported does not
    // depend on which thread was quicker.
    Entry& e = entries[i];
    if (e.isLink) return;
    const ekos::BelowEntry found = FindSource(e, false);
    const auto [folder, relative] = FolderOf(e);
    problems[i] = SourceProblem(found, folder, relative);
    e.size = found.size;
    e.sourceMode = found.mode;
    ids[i] = {found.device, found.inode};
  });
  for (size_t i = 0; i < entries.size(); ++i) {
    same[i] = sameFile[i] = i;
    if (entries[i].isLink) continue;
    const Entry& e = entries[i];
    if (!problems[i].IsEmpty()) throw EkException(EkFormat("\"{0}\": {1}", e.sourcePath, problems[i]), EkErrOpen);
    // emplace keeps the index that came first, so a file's later names point back to its earliest
    // one. They are left out of bySize, which spares hashing the same file twice.
    const auto [first, fresh] = byFile.emplace(ids[i], i);
    if (!fresh) {
      same[i] = sameFile[i] = first->second;
      continue;
    }
    bySize[e.size].push_back(i);
  }
  // Files of one size are told apart by the MD5 of their first bytes, and
  // only those that agree there by the MD5 of all of them.
  auto digest = [&entries](size_t i, int64_t limit) {
    // Each call opens the file for itself, so digests can be taken on several threads at once.
    // `limit` caps the bytes hashed; a shorter file is hashed to its end.
    SourceFile source(entries[i]);
    EkMD5Stream md5;
    std::vector<uint8_t> buffer(size_t{1} << 16);
    for (int64_t left = limit; left > 0;) {
      const int32_t n = source.Read(buffer.data(), static_cast<int32_t>(std::min<int64_t>(left, buffer.size())));
      if (n <= 0) break;
      md5.Write(buffer.data(), n);
      left -= n;
    }
    md5.Finish();
    return md5.ToHexText().Utf8();
  };
  // A file of up to this size is hashed whole in the first round, so its first digest already
  // decides. Larger ones need the second round when their first digests agree.
  constexpr int64_t kFirstBytes = int64_t{1} << 16;
  // The digests are taken on the workers: those of the first bytes of every
  // file that shares its size, then those of the whole of the larger files
  // that agree there.
  std::vector<size_t> shared;
  for (const auto& [size, group] : bySize)
    if (group.size() > 1) shared.insert(shared.end(), group.begin(), group.end());
  std::vector<std::string> starts(entries.size()), wholes(entries.size());
  ForEachOnWorkers(shared.size(), workers, [&](size_t k) { starts[shared[k]] = digest(shared[k], kFirstBytes); });
  std::vector<size_t> larger;
  for (const auto& [size, group] : bySize) {
    if (group.size() < 2 || size <= kFirstBytes) continue;
    std::map<std::string, size_t> byStart;
    // Counts how many files of this size share each first digest. A larger file that is alone with
    // its digest differs from the others already and is not read again.
    for (size_t i : group) ++byStart[starts[i]];
    for (size_t i : group)
      if (byStart[starts[i]] > 1) larger.push_back(i);
  }
  ForEachOnWorkers(larger.size(), workers,
                   [&](size_t k) { wholes[larger[k]] = digest(larger[k], entries[larger[k]].size); });
  for (const auto& [size, group] : bySize) {
    if (group.size() < 2) continue;
    std::map<std::string, std::vector<size_t>> byStart;
    for (size_t i : group) byStart[starts[i]].push_back(i);
    for (const auto& [start, alike] : byStart) {
      // Indexes were added in rising order, so emplace makes the earliest entry stand for its
      // content. An entry alone in its list keeps itself without a look at `wholes`, which was not
      // filled in for a larger file like that.
      std::map<std::string, size_t> byDigest;
      for (size_t i : alike)
        same[i] = alike.size() < 2 ? i : byDigest.emplace(size <= kFirstBytes ? start : wholes[i], i).first->second;
    }
  }
  // A second name of a file takes what its first name's content maps to.
  for (size_t i = 0; i < entries.size(); ++i) same[i] = same[same[i]];
  return same;
}

// Whether second, a name of first's file, installs as a hard link of it:
// both in one group with the same mode.
bool SecondName(const Entry& first, const Entry& second) {
  // The first name of a file is compared with itself, since sameFile maps it to its own index, and
  // it must not become a link to itself. Entries outside a group have no path in one to link to.
  if (&first == &second || first.group < 0 || first.group != second.group || first.isLink) return false;
  // hasMode has to agree too: a mode given in the definition and an equal one taken from the
  // source do not count as the same.
  return first.hasMode == second.hasMode &&
         first.item->GetAttribute(EkDefinition::kMode) == second.item->GetAttribute(EkDefinition::kMode);
}

}  // namespace

void WriteLibrary(EkXmlItem& index, const std::vector<Entry>& listed, EkStream& output, uint32_t flags,
                  const PackOptions& options) {
  // Bit 2 packs the index and bit 4 picks bzip2 over zlib, which matters for the index only
  // together with bit 2: 6 gives bzip2, 2 gives zlib, and 0 or 4 leave the index unpacked.
  bool packedIndex = (flags & 2) != 0, bzip2 = (flags & 4) != 0;
  // A copy, because SameContent fills in sizes and modes. The elements behind the item pointers
  // are still the definition's own and do change.
  std::vector<Entry> entries = listed;
  for (Entry& e : entries) {
    // A definition that was packed before may still carry these. Left in place, an old link or
    // hard link would end up in the new index for an entry that no longer is one.
    for (const char* filled : {EkDefinition::kLink, EkDefinition::kHardLink, EkDefinition::kFileStart,
                               EkDefinition::kFileSize, EkDefinition::kMd5}) {
      const int32_t at = e.item->FindAttributeIndex(filled);
      if (at >= 0) e.item->Attributes().RemoveAt(at);
    }
    if (e.isLink) e.item->SetAttribute(EkDefinition::kLink, e.link);
  }
  std::vector<size_t> sameFile;
  const std::vector<size_t> same = SameContent(entries, options.workers, sameFile);
  // Copies of the entries, but their item pointers still lead to the definition, so WriteEntries
  // fills in the real elements. Duplicates take over its values in the loop below.
  std::vector<Entry> stored;
  for (size_t i = 0; i < entries.size(); ++i)
    if (same[i] == i && !entries[i].isLink) stored.push_back(entries[i]);
  // The output's position now is the base, so the starts count from the beginning of the library
  // even when the output already holds bytes before it.
  WriteEntries(stored, output, output.GetPosition(), flags, options);
  for (size_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    if (e.isLink) continue;
    if (same[i] != i)
      for (const char* filled : {EkDefinition::kFileStart, EkDefinition::kFileSize, EkDefinition::kMd5})
        e.item->SetAttribute(filled, entries[same[i]].item->GetAttribute(filled));
    if (!e.hasMode && e.item->Name().CompareNoCase(EkDefinition::kFile) == 0)
      e.item->SetAttribute(EkDefinition::kMode, PackedMode(e.sourceMode));
    // Has to follow the filling in of the mode. The first name comes earlier in the list and has
    // its mode by now; compared sooner, the second would still lack one and the two would differ.
    if (SecondName(entries[sameFile[i]], e))
      e.item->SetAttribute(EkDefinition::kHardLink, entries[sameFile[i]].groupPath);
  }
  EkMemoryStream plain;
  index.Write(plain, true, "utf-8");
  // The digest covers the index before packing, so it can be checked once the index is unpacked
  // again.
  EkString digest = MD5OfData(plain.Data(), plain.Size());
  // Writing left the stream at its end, and CopyPacked reads from the current position. Without
  // this it would copy nothing.
  plain.Seek(0, EkSeekBegin);
  int64_t indexSize = 0;
  if (packedIndex && bzip2) {
    const int64_t before = output.GetPosition();
    WriteBzip2(plain.Data(), static_cast<size_t>(plain.Size()), output, options.workers);
    indexSize = output.GetPosition() - before;
  } else {
    indexSize = CopyPacked(plain, output, packedIndex, bzip2);
  }
  // The bytes are in the output by now. A caller that writes through PendingOutput, as
  // BuildLibrary does, loses them with the temporary file.
  if (indexSize > EkLargeResourceLibrary::kMaxIndexSize)
    throw EkException("The index is larger than a library allows.");
  // The trailer takes 28 bytes: 16 of digest, 8 of index size and 4 of flags. Its fixed length
  // lets a reader start from the end of the library, where the index begins 28 bytes plus its own
  // size before the end.
  EkMemoryStream digestBytes;
  EkHex::Decode(digest, digestBytes);
  output.Write(digestBytes.Data(), 16);
  WriteLe(output, static_cast<uint64_t>(indexSize), 8);
  WriteLe(output, flags, 4);
}

// The temporary name lies in the target's own folder, so putting it in place does not have to move
// data between file systems. The folder is checked before the name is registered for removal, so
// that failure leaves nothing to undo.
PendingOutput::PendingOutput(const EkString& path, bool executable) : path_(path), temporary_(path + ".ekpack-part") {
  if (!EkFileSystem::DirectoryExists(path.FileDirectory()))
    throw EkException(EkFormat("The folder of \"{0}\" does not exist.", path), EkErrOpen);
  // A run ended by a signal leaves no partial file either.
  ekos::RemoveOnSignal(temporary_.Utf8());
  try {
    stream_.Open(temporary_, EkFileWrite | EkFileCreate | EkFileTemporary | (executable ? EkFileExecutable : 0));
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the registration must
    // be taken back here.
    ekos::ForgetOnSignal(temporary_.Utf8());
    throw;
  }
}

// done_ is set once the replacement has worked, so a Commit that throws also ends here with the
// temporary file deleted. The name stays registered until after that, which covers a signal in
// between.
PendingOutput::~PendingOutput() {
  if (!done_) {
    stream_.Abandon();  // a failed run: closing must not throw from here
    ekos::DeleteFile(temporary_.Utf8());
  }
  ekos::ForgetOnSignal(temporary_.Utf8());
}

// Closes first, so that the bytes still held are written, and a failure to do so shows, before the
// old file is replaced. The mode is set while the file still has its temporary name, so it does
// not appear in place with other permissions; 0 leaves them as they were created.
void PendingOutput::Commit(uint32_t mode) {
  EkInterrupt::TestPoint();  // all written, not yet in place
  stream_.Close();
  if ((mode != 0 && !ekos::SetPermissions(temporary_.Utf8(), mode)) ||
      !ekos::ReplaceFile(temporary_.Utf8(), path_.Utf8()))
    throw EkException(
        EkFormat("\"{0}\" could not be written: {1}", path_, EkString::FromUtf8(ekos::ErrorText(ekos::LastError()))),
        EkErrOpen);
  done_ = true;
}

void BuildLibrary(EkXmlItem& definition, const EkString& sourceDir, const EkString& outputPath, uint32_t flags,
                  const PackOptions& options) {
  // Runs before the output is opened, so a definition that cannot be read creates no temporary
  // file. After a successful call the caller's definition holds the filled-in attributes.
  std::vector<Entry> entries = CollectEntries(definition, sourceDir);
  PendingOutput out(outputPath);
  WriteLibrary(definition, entries, out.Stream(), flags, options);
  out.Commit();
}

void CheckInstallerProgram(const EkString& programPath) {
  // The mark, each byte one higher: this program's own bytes never hold it.
  static const char kShifted[] = "FL.JOTUBMMFS.QSPHSBN;";
  std::string mark = kShifted;
  for (char& c : mark) c = static_cast<char>(c - 1);
  EkStdFileStream program(programPath, EkFileRead);
  std::vector<char> buffer(size_t{1} << 20);
  // The number of bytes at the front of the buffer carried over from the read before. New bytes go
  // behind them, and the search covers both.
  size_t held = 0;
  bool found = false;
  for (int32_t n; !found && (n = program.Read(buffer.data() + held, static_cast<int32_t>(buffer.size() - held))) > 0;) {
    held += static_cast<size_t>(n);
    found = std::search(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(held), mark.begin(), mark.end()) !=
            buffer.begin() + static_cast<ptrdiff_t>(held);
    // The last bytes may start the mark: they begin the next read.
    const size_t keep = std::min(held, mark.size() - 1);
    // One byte less than the mark is enough: for a mark of 5 bytes, a read can end with at most 4
    // of them. More would search bytes twice, fewer could miss a mark split between two reads.
    std::copy(buffer.begin() + static_cast<ptrdiff_t>(held - keep), buffer.begin() + static_cast<ptrdiff_t>(held),
              buffer.begin());
    held = keep;
  }
  if (!found) throw EkException("is none of the framework's installer programs (such as eksetup)");
  if (EkSfx(programPath).IsOpen()) throw EkException("carries a payload already; take the program as built");
}

void CheckPayload(const EkString& libraryPath) {
  EkLargeResourceLibrary library;
  try {
    library.OwnFile().Open(libraryPath, EkFileRead);
    library.Open(&library.OwnFile());
  } catch (const EkException&) {
    // The second form a payload may have. A failed load is swallowed on purpose, since the test
    // below then decides and gives one message for both forms.
    EkXmlItem list;
    try {
      EkStdFileStream file(libraryPath, EkFileRead);
      list.LoadZLib(file);
    } catch (const EkException&) {
    }
    // A mirror list holds no definition, so it is accepted here and skips the definition check
    // further down.
    if (!list.GetName().IsEmpty() && list.HasAttribute("ID") && list.FindSubItem("Mirror") != nullptr) return;
    throw EkException("reads neither as a payload library (ekpack library) nor as a mirror list");
  }
  try {
    // Reached just for files that opened as a library. The installer's own check is used, so
    // packing stops at what would be refused at run time, and its message is passed on inside this
    // one.
    EkDefinition::RefuseInvalidDefinition(library, !EkDefinition::IsPackageDefinition(library));
  } catch (const EkException& e) {
    throw EkException(EkFormat("holds a definition the installer refuses: {0}", e.Message()));
  }
}

void AppendPayload(const EkString& programPath, const EkString& libraryPath, const EkString& outputPath) {
  EkStdFileStream program(programPath, EkFileRead);
  EkStdFileStream library(libraryPath, EkFileRead);
  PendingOutput pending(outputPath, true);
  EkStream& out = pending.Stream();
  program.CopyTo(out);
  int64_t before = out.GetPosition();
  library.CopyTo(out);
  int64_t size = out.GetPosition() - before;
  // The tail is 16 bytes: the mark and the library's size. A program of 1000 bytes and a library
  // of 500 give 1516, and a reader finds the library at 1516 - 16 - 500 = 1000.
  out.Write("KSFXKSFX", 8);
  WriteLe(out, static_cast<uint64_t>(size), 8);
  pending.Commit();
}

void WriteSetupDat(const EkString& libraryPath, const EkString& directory) {
  EkMD5Stream md5;
  EkStdFileStream in(libraryPath, EkFileRead);
  PendingOutput dat(EkString::CombinePath(directory, "setup.dat"));
  // The digest is fed from the same buffers that are written, so it describes the copy itself and
  // the library is read just once.
  CopyPacked(in, dat.Stream(), false, false, &md5);
  md5.Finish();
  PendingOutput sum(EkString::CombinePath(directory, "setup.dat.md5"));
  sum.Stream().WriteLine(md5.ToHexText());
  // Both files are written in full before either is put in place, so an error while writing leaves
  // an older pair as it was.
  dat.Commit();
  sum.Commit();
}

void WriteResourceLibrary(const std::vector<Resource>& resources, const EkString& rootName,
                          const EkString& outputPath) {
  EkResourceLibrary library;
  library.Index().SetName(rootName);
  EkXmlItem* list = library.Index().GetOrAddSubItem("resources");
  EkMemoryStream data;
  for (const Resource& r : resources) {
    EkStdFileStream source(r.sourcePath, EkFileRead);
    // Offsets count from the start of the data part, not of the file. Two unpacked resources of 10
    // and 20 bytes get offsets 0 and 10; for a compressed one, the size is that of its packed
    // bytes.
    int64_t offset = data.GetPosition();
    int64_t size = CopyPacked(source, data, r.compressed, false);
    auto* entry = new EkXmlItem(list, "resource");
    entry->SetAttribute("id", r.id);
    entry->SetAttributeInteger64("offset", offset);
    entry->SetAttributeInteger64("size", size);
    if (r.compressed) entry->SetAttribute("compressed", "1");
  }
  library.SetData(data.Data(), data.Size());
  PendingOutput out(outputPath);
  library.Save(out.Stream());
  out.Commit();
}

void WriteIndexedResourceLibrary(const EkString& indexPath, const EkString& outputPath) {
  EkResourceLibrary library;
  library.Index().LoadFile(indexPath);
  // The "file" attributes are resolved against the index file's folder, so the result does not
  // depend on the directory the program is run from.
  const EkString folder = indexPath.FileDirectory();
  EkMemoryStream data;
  EkXmlItemIterator entries(library.Index().GetRequiredSubItem("resources"), "resource");
  while (EkXmlItem* entry = entries.NextPrefix()) {
    const EkString id = entry->GetRequiredAttribute("id");
    const EkString file = entry->GetAttribute("file");
    if (file.IsEmpty()) throw EkException(EkFormat(EkTranslate("Resource {0} names no source file."), id));
    const EkString path = EkString::CombinePath(folder, file);
    if (!EkFileSystem::Exists(path))
      throw EkException(EkFormat(EkTranslate("Source file of resource {0} not found ({1})."), id, file));
    const bool compressed = entry->GetAttribute("compressed", "0") == "1";
    EkStdFileStream source(path, EkFileRead);
    const int64_t offset = data.GetPosition();
    const int64_t size = CopyPacked(source, data, compressed, false);
    // The source name is of use only while packing and does not go into the library. The index
    // passed to RemoveAt is valid because an entry without a file name was refused above.
    entry->Attributes().RemoveAt(entry->FindAttributeIndex("file"));
    entry->SetAttributeInteger64("offset", offset);
    entry->SetAttributeInteger64("size", size);
    entry->SetAttribute("compressed", compressed ? "1" : "0");
  }
  library.SetData(data.Data(), data.Size());
  PendingOutput out(outputPath);
  library.Save(out.Stream());
  out.Commit();
}

namespace {

// Each entry of the library's definition that may hold bytes or a link,
// with where it installs below its group's destination, after the group's
// name (the element's own name for a payload file): its folders' and its own
// names in their normal form, without the folders a group with
// "ignoresubdirs" leaves out in a destination without a "." (those without a
// "." in their name, down to the first with one). In the definition's order.
struct Place {
  const EkXmlItem* item;
  EkString where;
  EkString firstName{};  // a second name's: where the file it links to installs
};
std::vector<Place> InstalledPlaces(const EkDefinition::Model& model) {
  std::vector<Place> places;
  InDefinitionOrder(
      model,
      [&](const EkDefinition::PayloadFile& f) {
        places.push_back({f.item, f.name.IsEmpty() ? f.item->GetName() : f.name});
      },
      [&](const EkDefinition::Group& group) {
        const EkString root = group.hasName ? group.name : group.item->GetName();
        // Each "dir"'s place, and whether the folders above it were all left out.
        std::vector<EkString> where(group.entries.size());
        std::vector<bool> flattening(group.entries.size());
        const std::vector<int32_t> firstNames = group.HardLinkSources();
        for (size_t i = 0; i < group.entries.size(); ++i) {
          const EkDefinition::Entry& e = group.entries[i];
          // For an entry at the top, parent is negative and this becomes a huge number. It may be
          // used only behind the e.parent < 0 tests.
          const size_t parent = static_cast<size_t>(e.parent);
          const EkString& above = e.parent < 0 ? root : where[parent];
          const bool flatten = e.parent < 0 ? group.ignoreSubdirs : flattening[parent];
          if (e.dir) {
            // Once a name with a "." is met, the folders below it are kept as well. With
            // "ignoresubdirs", a file f in a, b.c and d is placed at b.c/d/f under the group's
            // name: a is left out, b.c ends the flattening, and d inherits that.
            flattening[i] = flatten && e.name.IndexOf(u'.') < 0;
            where[i] = flattening[i] ? above : EkString::CombinePath(above, EkDefinition::NormalName(e.name));
            continue;
          }
          where[i] = EkString::CombinePath(above, EkDefinition::NormalName(e.name));
          places.push_back({e.item, where[i]});
          // Reads a place stored earlier in this loop, so the first name has to come before its
          // second names in the group.
          if (firstNames[i] >= 0) places.back().firstName = where[static_cast<size_t>(firstNames[i])];
        }
      });
  return places;
}

}  // namespace

std::vector<ListedEntry> ListLargeLibrary(const EkString& path) {
  // A program with a payload is tried first; a file that is none is opened as a library by itself.
  // `payload` has to outlive `library`, which reads through it, and so it is declared first.
  EkSfx payload(path);
  EkLargeResourceLibrary library;
  if (payload.IsOpen()) {
    library.Open(&payload);
  } else {
    library.OwnFile().Open(path, EkFileRead);
    library.Open(&library.OwnFile());
  }
  std::vector<std::pair<int64_t, ListedEntry>> found;
  std::vector<ListedEntry> links;
  // What the packer filled in, read from each entry's element.
  for (const auto& [placed, where, firstName] : InstalledPlaces(EkDefinition::ReadPackedParts(library))) {
    EkXmlItem* item = const_cast<EkXmlItem*>(placed);  // the library's own element
    const bool link =
        item->GetName().CompareNoCase(EkDefinition::kFile) == 0 && item->HasAttribute(EkDefinition::kLink);
    // Neither a link nor a start means that nothing was packed for the element, as with operations
    // that carry no file.
    if (!link && !item->HasAttribute(EkDefinition::kFileStart)) continue;
    ListedEntry entry;
    entry.where = where.Utf8();
    if (link) {
      entry.link = item->GetAttribute(EkDefinition::kLink).Utf8();
      links.push_back(entry);
      continue;
    }
    entry.hardLink = firstName.Utf8();
    entry.size = item->GetAttribute(EkDefinition::kFileSize, "0").ToInteger(10);
    entry.md5 = item->GetAttribute(EkDefinition::kMd5).Utf8();
    found.emplace_back(item->GetAttribute(EkDefinition::kFileStart).ToInteger(10), entry);
  }
  // An entry takes the bytes up to the next start, the last up to the index;
  // entries that share a start show the bytes once, on the first.
  // (An empty raw entry takes no bytes: it starts where the next one does.)
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    // At one start, the larger entry goes first, so a real file gets the stored bytes and not an
    // empty one beside it. The stable sort keeps the definition's order among equals.
    return a.first != b.first ? a.first < b.first : a.second.size > b.second.size;
  });
  std::vector<ListedEntry> entries;
  for (size_t i = 0; i < found.size(); ++i) {
    size_t next = i + 1;
    while (next < found.size() && found[next].first == found[i].first) ++next;
    const int64_t end = next < found.size() ? found[next].first : library.EntriesEnd();
    // With starts 0, 0 and 50 and the entries' end at 80, the stored sizes are 50, 0 and 30. They
    // add up to the space really used, however many entries share their bytes.
    found[i].second.stored = i > 0 && found[i - 1].first == found[i].first ? 0 : end - found[i].first;
    entries.push_back(found[i].second);
  }
  // Links take no bytes and have no start to sort by, so they follow at the end in the
  // definition's order.
  entries.insert(entries.end(), links.begin(), links.end());
  return entries;
}

std::vector<std::string> ListResourceLibrary(const EkString& path) {
  EkResourceLibrary library;
  library.LoadFile(path);
  std::vector<std::string> lines;
  // Offset and size are shown as the text that stands in the index, so for a compressed resource
  // the size is the packed one.
  for (const EkResource* r : library.Resources())
    lines.push_back(EkFormat("{0} {1} {2} {3}", r->id, r->entry->GetAttribute("offset"), r->entry->GetAttribute("size"),
                             r->compressed)
                        .Utf8());
  return lines;
}

}  // namespace EkPacker
