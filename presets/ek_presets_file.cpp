// The presets file: its path, the strict reader, packing and unpacking, tree
// order (the layout is drawn in ek_presets_file.h).
#include "presets/ek_presets_file.h"

#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "platform/ek_module.h"
#include "streams/ek_compress_stream.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <algorithm>

namespace {

// Finds, reads, packs and unpacks the presets of one type. A path is built from the type name and
// checked, then the file is parsed strictly into a document that ends up empty if reading fails.
// Tree walks over that document pick out its preset elements, either to number them in a list or
// to replace plain ones by their packed form. Whole files and the content of packed presets go
// through the same parser, which starts at the stream's current position.
const EkString kPreset("preset");
const EkString kName("name");
const EkString kCompressed("compressed");

// Case and accent folding keep the length: a cheap test first rules out the folders.
bool IsPresetElement(EkXmlItem& item) {
  const EkString& name = item.Name();
  return name.Length() == kPreset.Length() && name.CompareNoCase(kPreset) == 0;
}

// The name is saved before the copy from a blank element and set again afterwards, so only the
// content is lost.
void Empty(EkXmlItem& document) {
  EkString name = document.GetName();
  document.CopyFrom(EkXmlItem());
  document.SetName(name);
}

[[noreturn]] void ThrowDamaged(const EkXmlItem& packed) {
  throw EkException(EkFormat(EkTranslate("The packed preset \"{0}\" is damaged."), packed.GetAttribute(kName)));
}

}  // namespace

bool EkParsePresetsXml(EkStream& stream, EkXmlItem& into) {
  // The remaining size is clamped at 0 before the cast, since a negative value would become a huge
  // size_t and make reserve throw.
  EkXmlLines lines;
  // About one element in 64 bytes: the table of lines rarely grows.
  lines.reserve(static_cast<size_t>(std::max<int64_t>(stream.GetSize() - stream.GetPosition(), 0) / 64));
  return into.Parse(stream, &lines);
}

void EkPresetList::Load(EkXmlItem& root) {
  EkXmlTreeIterator walk;
  walk.Begin(&root);
  for (EkXmlItem* item = walk.Next(); item != nullptr; item = walk.Next())
    if (IsPresetElement(*item)) Add(item);
}

EkString EkPresetManagerBase::PresetsFileName() const { return typeName + "presets.xml"; }

EkString EkPresetManagerBase::PresetsPathIn(const EkString& folder) const {
  EkString fileName = PresetsFileName();
  EkString path = EkFileSystem::MakeAbsolute(EkString::CombinePath(folder, fileName));
  // Catches a type name that holds path parts: "../x" gives the file name "../xpresets.xml", but
  // the finished path ends in "xpresets.xml", so the two differ. The folder must come in absolute
  // form, or the comparison fails for good names too.
  if (path.FileDirectory() != folder || path.FileName() != fileName)
    throw EkException(EkTranslate("Invalid presets file name."));
  return path;
}

EkString EkPresetManagerBase::GetPresetsPath() const {
  EkModule* module = EkCurrentModule();
  if (module == nullptr || module->name.IsEmpty()) return GetOldPresetsPath();
  return PresetsPathIn(EkFileSystem::MakeAbsolute(module->GetDataPath()));
}

EkString EkPresetManagerBase::GetOldPresetsPath() const {
  return PresetsPathIn(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData));
}

bool EkPresetManagerBase::ReadPresetsFile(EkXmlItem& document) const {
  EkString path = GetPresetsPath();
  Empty(document);
  // Until the first save writes the file in its own place, the old one is read.
  if (!EkFileSystem::Exists(path)) path = GetOldPresetsPath();
  if (!EkFileSystem::Exists(path)) return false;
  try {
    EkStdFileStream file(path, EkFileRead);
    return EkParsePresetsXml(file, document);
  } catch (const EkException&) {
    // A failed parse may already have filled part of the document, so that is dropped before the
    // error goes on to the caller.
    Empty(document);
    throw;
  }
}

bool EkPresetManagerBase::IsPacked(const EkXmlItem& preset) { return preset.FindAttributeIndex(kCompressed) >= 0; }

int32_t EkPresetManagerBase::CompressPresets(EkXmlItem& root) {
  int32_t count = 0;
  EkXmlTreeIterator walk;
  walk.Begin(&root);
  for (EkXmlItem* item = walk.Next(); item != nullptr; item = walk.Next()) {
    if (!IsPresetElement(*item)) continue;
    int32_t nameIndex = item->FindAttributeIndex(kName);
    // Tested before the packed check, so a packed preset without a name stops the walk as well. A
    // result of 0 therefore doesn't prove that root is unchanged: two presets may have been packed
    // before the nameless one was met.
    if (nameIndex < 0) return 0;
    if (IsPacked(*item)) continue;
    EkString name = item->Attributes()[nameIndex]->value;
    EkMemoryStream stream;
    item->SaveZLib(stream, "utf-8");
    // Built apart and copied over: the element keeps its place and its name's
    // spelling, and loses every attribute, its text and its children.
    EkXmlItem packed;
    packed.SetName(item->GetName());
    packed.SetAttribute(kName, name);
    packed.SetAttribute(kCompressed, "1");
    packed.SetHexData(stream, false);
    item->CopyFrom(packed);
    ++count;
  }
  return count;
}

void EkPresetManagerBase::ReadPackedPreset(const EkXmlItem& packed, EkXmlItem& result) {
  EkMemoryStream bytes;
  packed.GetHexData(bytes, false);
  EkMemoryStream inflated;
  bool parsed;
  bool tooLarge = false;
  const bool isZlib = EkInflateLimited(bytes, inflated, kMaxPackedPresetBytes, tooLarge);
  // Must come before the choice below, so that data over the limit is never handed to the parser.
  if (tooLarge) ThrowDamaged(packed);
  if (isZlib) {
    // Inflating leaves the position behind the written bytes; without the rewind the parser would
    // find nothing to read.
    inflated.Seek(0, EkSeekBegin);
    parsed = EkParsePresetsXml(inflated, result);
  } else {
    bytes.Seek(0, EkSeekBegin);
    parsed = EkParsePresetsXml(bytes, result);
  }
  if (!parsed || !IsPresetElement(result)) ThrowDamaged(packed);
}

EkXmlItem* EkPresetManagerBase::FindAdjacentPreset(EkXmlItem& document, EkPresetList& list, int32_t step,
                                                   int32_t& index) const {
  try {
    if (!ReadPresetsFile(document)) return nullptr;
  } catch (const EkException&) {
    return nullptr;
  }
  list.Load(document);
  const int64_t count = list.Count();
  if (count == 0) return nullptr;
  // Worked in 64 bits so that neither the sum nor count * 100 can overflow. With 5 presets,
  // stepping by 1 from 4 gives 5 % 5 = 0, and stepping by -1 from 0 gives -1 + 500 = 499, 499 % 5
  // = 4. A step back beyond 100 rounds is clamped to 0.
  int64_t i = static_cast<int64_t>(currentPreset) + step;
  if (i < 0) i += count * 100;
  i = std::max<int64_t>(i, 0) % count;
  index = static_cast<int32_t>(i);
  return list[index];
}

void EkPresetManagerBase::PresetApplied(EkObject* sender) {
  EkControlHost* host = EkGetControlHost();
  OnPresetLoaded.Post(host != nullptr ? host->GetEventProcessor() : nullptr, sender);
  if (owner != nullptr) owner->RequestLayout();
}
