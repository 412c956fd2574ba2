#include "tools/packer/ek_packer.h"

#include "core/ek_bytes.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "os/ek_os_files.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_hash_stream.h"
#include "streams/ek_large_resource_library.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"

#include <memory>

namespace EkPacker {

namespace {

void WriteLe(EkStream& s, uint64_t v, int bytes) {
  uint8_t b[8];
  EkStoreLe64(b, v);
  s.Write(b, bytes);
}

// Copies source into target through a compressor chosen by the flags.
int64_t CopyPacked(EkStream& source, EkStream& target, bool packed, bool bzip2) {
  int64_t before = target.GetPosition();
  if (!packed) {
    source.CopyTo(target);
  } else if (bzip2) {
    EkBZIPStream codec(&target, true, 100);
    source.CopyTo(codec);
    codec.Terminate();
    codec.Close();
  } else {
    EkZLibStream codec(&target, true, 100);
    source.CopyTo(codec);
    codec.Terminate();
    codec.Close();
  }
  return target.GetPosition() - before;
}

void CollectGroup(EkXmlItem* parent, const EkString& dir, const EkString& groupPath, std::vector<Entry>& out) {
  for (EkXmlItem* child : parent->SubItems()) {
    if (child->Name().CompareNoCase("file") == 0) {
      EkString op = child->GetAttribute("op");
      if (op.CompareNoCase("create") != 0 && op.CompareNoCase("update") != 0) continue;
      EkString name = child->GetAttribute("name");
      EkString rel = name.IsEmpty() ? groupPath : EkString::CombinePath(dir, name);
      out.push_back(Entry{child, rel});
    } else if (child->Name().CompareNoCase("dir") == 0) {
      CollectGroup(child, EkString::CombinePath(dir, child->GetRequiredAttribute("name")), groupPath, out);
    }
  }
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

std::vector<Entry> CollectEntries(EkXmlItem& definition, const EkString& sourceDir) {
  std::vector<Entry> entries;
  EkXmlTreeIterator walk;
  for (EkXmlItem* child : definition.SubItems()) {
    if (child->Name().CompareNoCase("licence") == 0) {
      entries.push_back(Entry{child, child->GetRequiredAttribute("name")});
    } else if (child->Name().CompareNoCase("files") == 0) {
      EkString path = child->GetAttribute("path");
      EkString dir = path;
      if (!path.IsEmpty() && !EkFileSystem::DirectoryExists(EkString::CombinePath(sourceDir, path))) dir = path.FileDirectory();
      CollectGroup(child, dir, path, entries);
    }
  }
  for (Entry& e : entries) e.sourcePath = EkString::CombinePath(sourceDir, e.sourcePath);
  return entries;
}

void WriteLibrary(EkXmlItem& index, const std::vector<Entry>& entries, EkStream& output, uint32_t flags) {
  bool packedEntries = (flags & 1) != 0, packedIndex = (flags & 2) != 0, bzip2 = (flags & 4) != 0;
  int64_t base = output.GetPosition();
  for (const Entry& e : entries) {
    EkStdFileStream source(e.sourcePath, EkFileRead);
    int64_t start = output.GetPosition() - base;
    CopyPacked(source, output, packedEntries, bzip2);
    e.item->SetAttributeInteger64("filestart", start);
    e.item->SetAttributeInteger64("filesize", source.GetSize());
  }
  EkMemoryStream plain;
  index.Write(plain, true, "utf-8");
  EkString digest = MD5OfData(plain.Data(), plain.Size());
  plain.Seek(0, EkSeekBegin);
  int64_t stored = CopyPacked(plain, output, packedIndex, bzip2);
  if (stored > EkLargeResourceLibrary::kMaxIndexSize) throw EkException("The index is larger than a library allows.");
  EkMemoryStream digestBytes;
  EkHex::Decode(digest, digestBytes);
  output.Write(digestBytes.Data(), 16);
  WriteLe(output, static_cast<uint64_t>(stored), 8);
  WriteLe(output, flags, 4);
}

void BuildLibrary(EkXmlItem& definition, const EkString& sourceDir, const EkString& outputPath, uint32_t flags) {
  std::vector<Entry> entries = CollectEntries(definition, sourceDir);
  EkStdFileStream out(outputPath, EkFileWrite | EkFileCreate);
  WriteLibrary(definition, entries, out, flags);
  out.Close();
}

void AppendPayload(const EkString& programPath, const EkString& libraryPath, const EkString& outputPath) {
  EkStdFileStream out(outputPath, EkFileWrite | EkFileCreate);
  EkStdFileStream program(programPath, EkFileRead);
  program.CopyTo(out);
  EkStdFileStream library(libraryPath, EkFileRead);
  int64_t before = out.GetPosition();
  library.CopyTo(out);
  int64_t size = out.GetPosition() - before;
  out.Write("KSFXKSFX", 8);
  WriteLe(out, static_cast<uint64_t>(size), 8);
  out.Close();
}

void WriteSetupDat(const EkString& libraryPath, const EkString& directory) {
  EkString dat = EkString::CombinePath(directory, "setup.dat");
  EkMD5Stream md5;
  {
    EkStdFileStream in(libraryPath, EkFileRead);
    EkStdFileStream out(dat, EkFileWrite | EkFileCreate);
    uint8_t buffer[65536];
    for (;;) {
      int32_t n = in.Read(buffer, sizeof buffer);
      if (n <= 0) break;
      out.Write(buffer, n);
      md5.Write(buffer, n);
    }
    out.Close();
  }
  md5.Finish();
  EkStdFileStream sum(EkString::CombinePath(directory, "setup.dat.md5"), EkFileWrite | EkFileCreate);
  sum.WriteLine(md5.ToHexText());
  sum.Close();
}

void WriteResourceLibrary(const std::vector<Resource>& resources, const EkString& rootName, const EkString& outputPath) {
  EkResourceLibrary library;
  library.Index().SetName(rootName);
  EkXmlItem* list = library.Index().GetOrAddSubItem("resources");
  EkMemoryStream data;
  for (const Resource& r : resources) {
    EkStdFileStream source(r.sourcePath, EkFileRead);
    int64_t offset = data.GetPosition();
    int64_t size = CopyPacked(source, data, r.compressed, false);
    auto* entry = new EkXmlItem(list, "resource");
    entry->SetAttribute("id", r.id);
    entry->SetAttributeInteger64("offset", offset);
    entry->SetAttributeInteger64("size", size);
    if (r.compressed) entry->SetAttribute("compressed", "1");
  }
  library.SetData(data.Data(), data.Size());
  EkStdFileStream out(outputPath, EkFileWrite | EkFileCreate);
  library.Save(out);
  out.Close();
}

std::vector<std::string> ListLargeLibrary(const EkString& path) {
  EkLargeResourceLibrary library;
  library.OwnFile().Open(path, EkFileRead);
  library.Open(&library.OwnFile());
  std::vector<std::string> lines;
  EkXmlTreeIterator walk;
  walk.Begin(&library);
  while (EkXmlItem* item = walk.Next()) {
    if (!item->HasAttribute("filestart")) continue;
    EkString where = item->GetAttribute("name");
    for (EkXmlItem* p = item->GetParent(); p != nullptr && p != &library; p = p->GetParent())
      where = EkString::CombinePath(p->GetAttribute("name", p->GetName()), where);
    lines.push_back(EkFormat("{0} {1} {2}", item->GetAttribute("filestart"), item->GetAttribute("filesize"), where).Utf8());
  }
  return lines;
}

std::vector<std::string> ListResourceLibrary(const EkString& path) {
  EkResourceLibrary library;
  library.LoadFile(path);
  std::vector<std::string> lines;
  for (const EkResource* r : library.Resources())
    lines.push_back(EkFormat("{0} {1} {2} {3}", r->id, r->entry->GetAttribute("offset"), r->entry->GetAttribute("size"),
                             r->compressed)
                        .Utf8());
  return lines;
}

}  // namespace EkPacker
