/*
 * Wraps the registry calls in a key holder that turns failed results into exceptions, and uses it
 * for a product's uninstall entry. Values are collected as raw bytes and handed to the store in
 * one call. Writing and deleting both take the entry's key name from the product's
 * InstallationName, so both must be given the same product to meet the same entry.
 */
#include "installer/engine/ek_registry.h"

#include "core/ek_exception.h"
#include "installer/definition/ek_definition_model.h"
#include "installer/definition/ek_definition_names.h"
#include "installer/engine/ek_maker.h"
#include "streams/ek_xml_item.h"

#include <cstdlib>
#include <cstring>
#include <vector>

const char* const kEkUninstallKeyPath = "software\\microsoft\\windows\\currentversion\\uninstall";
// The same names EkWriteUninstallEntry sets, in its order. It spells them out itself, so a change
// here has to be made there too.
const char* const kEkUninstallValueNames[8] = {"DisplayName", "InstallLocation", "UninstallString", "DisplayIcon",
                                               "Publisher",   "URLInfoAbout",    "NoModify",        "NoRepair"};

namespace {

// "<message><name>." and, for a failing store, a blank and what failed.
[[noreturn]] void ThrowRegistryError(const char* message, const EkString& name, const ekos::RegistryResult& result) {
  // For the key "X" and the detail "disk full" the text becomes "Cannot open registry key X. Disk
  // full."
  EkString text = EkTranslate(EkString(message)) + name + ".";
  if (result.status == ekos::RegistryStatus::StoreFailure && !result.detail.empty()) {
    std::string detail = result.detail;
    // Only a plain ASCII letter is raised; the detail is UTF-8, and the bytes of other characters
    // must stay as they are.
    if (detail[0] >= 'a' && detail[0] <= 'z') detail[0] = static_cast<char>(detail[0] - 32);
    if (detail.back() != '.') detail += '.';
    text.Append(u' ').Append(EkString::FromUtf8(detail));
  }
  throw EkException(EkString(), text, EkErrGeneral);
}

}  // namespace

void EkRegistryKey::Open(Handle parent, const EkString& path) {
  Handle opened = ekos::kRegistryNoKey;
  ekos::RegistryResult r = ekos::RegistryOpenKey(parent, path.ToU16(), &opened);
  if (!r.Ok()) ThrowRegistryError("Cannot open registry key ", path, r);
  // The old key is closed only after the new one is open. A failed call thus leaves the holder as
  // it was, and parent may be this holder's own handle.
  Close();
  key_ = opened;
}

void EkRegistryKey::Create(Handle parent, const EkString& name) {
  Handle created = ekos::kRegistryNoKey;
  ekos::RegistryResult r = ekos::RegistryCreateKey(parent, name.ToU16(), &created);
  if (!r.Ok()) ThrowRegistryError("Cannot create registry key ", name, r);
  // EkWriteUninstallEntry passes this holder's own handle as parent, so closing before the create
  // call would take the parent away.
  Close();
  key_ = created;
}

void EkRegistryKey::DeleteKey(Handle parent, const EkString& name) {
  ekos::RegistryResult r = ekos::RegistryDeleteKey(parent, name.ToU16());
  if (!r.Ok()) ThrowRegistryError("Cannot delete registry key ", name, r);
}

// Gives every supported type as text: strings as they are, numbers in decimal, and an empty string
// for any other type.
EkString EkRegistryKey::GetValue(const EkString& name) {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ekos::RegistryResult r = ekos::RegistryQueryValue(key_, name.ToU16(), &type, &data);
  if (!r.Ok()) ThrowRegistryError("Cannot get registry value ", name, r);
  const size_t size = data.size();
  data.resize(size + 8, 0);  // zeros behind the data end an unterminated string
  switch (type) {
    case ekos::kRegString:
    case ekos::kRegExpandString:
    case ekos::kRegMultiString: {
      std::u16string text;
      // Runs one unit past the data into the zeros. An odd last byte gets a zero as its high half:
      // 41 00 42 (hex) reads as "AB". The first zero ends the text, so a multi-string gives only
      // its first string.
      for (size_t i = 0; i + 1 < size + 2; i += 2) {
        char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (c == 0) break;
        text.push_back(c);
      }
      return EkString(text.c_str(), static_cast<int32_t>(text.size()));
    }
    case ekos::kRegDword: {
      uint32_t v = 0;
      // Data shorter than four bytes is filled up by the zeros added above, so the copy stays
      // inside the buffer.
      std::memcpy(&v, data.data(), 4);
      // Read as signed: FFFFFFFF (hex) gives "-1".
      return EkString::FromInt64(static_cast<int32_t>(v));
    }
    case ekos::kRegQword: {
      uint64_t v = 0;
      std::memcpy(&v, data.data(), 8);
      return EkString::FromInt64(static_cast<int64_t>(v));
    }
    default: return EkString();
  }
}

namespace {

// Lowest byte first whatever the machine's own order: 1 becomes 01 00 00 00.
std::vector<uint8_t> DwordBytes(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24)};
}

// UTF-16LE with a terminating zero.
std::vector<uint8_t> StringBytes(const EkString& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(2 * (static_cast<size_t>(text.Length()) + 1));
  // The bound includes Length() itself, and that last turn writes the terminating zero: "A"
  // becomes 41 00 00 00 (hex).
  for (int32_t i = 0; i <= text.Length(); ++i) {
    char16_t c = i < text.Length() ? text[i] : 0;
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

}  // namespace

void EkRegistryKey::SetDwordValue(const EkString& name, uint32_t value) { SetValues(Values().Dword(name, value)); }

void EkRegistryKey::SetStringValue(const EkString& name, const EkString& text) {
  SetValues(Values().String(name, text));
}

// Only collects the value; nothing reaches the registry before SetValues. Returning the object
// lets calls be chained.
EkRegistryKey::Values& EkRegistryKey::Values::String(const EkString& name, const EkString& text) {
  values_.push_back({name.ToU16(), ekos::kRegString, StringBytes(text)});
  return *this;
}

EkRegistryKey::Values& EkRegistryKey::Values::Dword(const EkString& name, uint32_t value) {
  values_.push_back({name.ToU16(), ekos::kRegDword, DwordBytes(value)});
  return *this;
}

// An empty batch is no error and makes no call. The result covers the batch as a whole, so the
// message names its first value.
void EkRegistryKey::SetValues(const Values& values) {
  if (values.values_.empty()) return;
  ekos::RegistryResult r = ekos::RegistrySetValues(key_, values.values_);
  if (!r.Ok())
    ThrowRegistryError(
        "Cannot set registry value ",
        EkString(values.values_.front().name.data(), static_cast<int32_t>(values.values_.front().name.size())), r);
}

// Also runs on a holder that has no key yet, as on its first Open. Resetting the handle keeps a
// second Close from closing the same key twice.
void EkRegistryKey::Close() {
  ekos::RegistryCloseKey(key_);
  key_ = ekos::kRegistryNoKey;
}

// ---- The uninstall entry.

EkString EkDefaultUrlInfoAbout() { return EkBrowserAddress(EkString::FromUtf8(EkMaker::kWebAddress)); }

EkString EkUrlInfoAbout() {
  const char* setting = std::getenv("EK_URL_INFO_ABOUT");
  if (setting != nullptr && *setting != 0) return EkString::FromUtf8(setting);
  return EkDefaultUrlInfoAbout();
}

EkString EkUninstallerPath(const EkString& mainDirectory) {
  return EkString::CombinePath(mainDirectory, EkString("setup") + ".exe");
}

// Slashes are turned before quoting, so "/opt/My App/setup.exe" is stored as "\opt\My
// App\setup.exe" with quotes in UninstallString and without them in DisplayIcon. The key is closed
// at the end; a failing step throws before that.
void EkWriteUninstallEntry(EkRegistryKey& key, const EkXmlItem& definition, const EkString& uninstallerPath) {
  const EkDefinition::Model product = EkDefinition::ReadProduct(definition);
  const EkString& name = product.name;
  const EkString installationName = product.InstallationName();
  EkString path = uninstallerPath;
  path.ReplaceChar(u'/', EkString("\\"));
  // A path with blanks is quoted, so that it is not taken for a program and
  // its arguments.
  EkString command = path.IndexOf(u' ') >= 0 ? EkString("\"") + path + "\"" : path;

  key.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  // The holder moves from the list of entries to the product's own key, which SetValues then
  // fills.
  key.Create(key.GetHandle(), installationName);
  // One change of the hive for the whole entry.
  key.SetValues(EkRegistryKey::Values()
                    .String("DisplayName", name)
                    .String("InstallLocation", path.FileDirectory())
                    .String("UninstallString", command)
                    .String("DisplayIcon", path)
                    .String("Publisher", EkString::FromUtf8(EkMaker::kName))
                    .String("URLInfoAbout", EkUrlInfoAbout())
                    .Dword("NoModify", 1)
                    .Dword("NoRepair", 1));
  key.Close();
}

// The key is left open on the list of entries, not on the deleted one.
void EkDeleteUninstallEntry(EkRegistryKey& key, const EkXmlItem& state) {
  const EkString installationName = EkDefinition::ReadProduct(state).InstallationName();
  key.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  EkRegistryKey::DeleteKey(key.GetHandle(), installationName);
}

EkString EkUnquotePath(const EkString& text) {
  EkString out = text;
  out.Trim();
  // Removes one outer pair of quotes. The length check keeps a lone quote from counting as both
  // ends.
  if (out.Length() >= 2 && out[0] == u'"' && out[out.Length() - 1] == u'"') return out.Mid(1, out.Length() - 2);
  return out;
}

// Two holders, so that the list stays open while the entry is opened under it. Unquoting undoes
// what EkWriteUninstallEntry does to paths with blanks; the backslashes stay. A failing open or
// read throws.
EkString EkReadUninstallString(const EkString& installationName) {
  EkRegistryKey list;
  list.Open(EkRegistryKey::LocalMachine, kEkUninstallKeyPath);
  EkRegistryKey entry;
  entry.Open(list.GetHandle(), installationName);
  return EkUnquotePath(entry.GetValue("UninstallString"));
}
