// EkRegistryKey, the holder of one open registry key, and the product's entry
// in the list of installed programs (the uninstall entry).
//
// The uninstall entry is the key HKEY_LOCAL_MACHINE
// "software\microsoft\windows\currentversion\uninstall\<installationname>"
// with the string values DisplayName, InstallLocation, UninstallString,
// DisplayIcon, Publisher and URLInfoAbout and the DWORD values NoModify and
// NoRepair (1). Paths are written with backslashes; UninstallString is quoted
// when it holds a blank, so readers take it through EkUnquotePath (as
// EkReadUninstallString does).
#pragma once

#include "core/ek_string.h"
#include "os/ek_os_registry.h"

#include <cstdint>
#include <vector>

class EkXmlItem;

class EkRegistryKey {
 public:
  using Handle = ekos::RegistryKey;
  static constexpr Handle LocalMachine = ekos::kRegistryLocalMachine;
  static constexpr Handle CurrentUser = ekos::kRegistryCurrentUser;

  EkRegistryKey() = default;
  ~EkRegistryKey() { Close(); }
  EkRegistryKey(const EkRegistryKey&) = delete;
  EkRegistryKey& operator=(const EkRegistryKey&) = delete;

  // Opens the key at path below parent (a root or a held key's handle) and
  // holds it instead of the key held before. Throws "Cannot open registry key
  // <path>."; a failure leaves the held key as it was.
  void Open(Handle parent, const EkString& path);
  // Opens the key, creating it when missing. Throws "Cannot create registry
  // key <name>.".
  void Create(Handle parent, const EkString& name);
  // Deletes a key without sub keys. Throws "Cannot delete registry key <name>.".
  static void DeleteKey(Handle parent, const EkString& name);
  // The value as text: strings up to their first zero, DWORD and QWORD as
  // signed decimals, other types "". Throws "Cannot get registry value <name>.".
  EkString GetValue(const EkString& name);
  // Throw "Cannot set registry value <name>.".
  void SetDwordValue(const EkString& name, uint32_t value);
  void SetStringValue(const EkString& name, const EkString& text);
  // Values gathered and set together in one change of the store: all of them
  // or none. Set throws "Cannot set registry value <name>." with the first
  // value's name.
  class Values {
   public:
    Values& String(const EkString& name, const EkString& text);
    Values& Dword(const EkString& name, uint32_t value);

   private:
    friend class EkRegistryKey;
    std::vector<ekos::RegistryValueData> values_;
  };
  void SetValues(const Values& values);
  // Closes the held key, if any.
  void Close();

  Handle GetHandle() const { return key_; }
  bool IsOpen() const { return key_ != ekos::kRegistryNoKey; }

 private:
  Handle key_ = ekos::kRegistryNoKey;
};

// "software\microsoft\windows\currentversion\uninstall".
extern const char* const kEkUninstallKeyPath;
// The values EkWriteUninstallEntry sets.
extern const char* const kEkUninstallValueNames[8];

// The address written as URLInfoAbout: EK_URL_INFO_ABOUT when set, else
// EkDefaultUrlInfoAbout(), the maker's web address (installer/engine/ek_maker.h).
EkString EkDefaultUrlInfoAbout();
EkString EkUrlInfoAbout();

// The installed uninstaller: the main directory joined with "setup.exe".
EkString EkUninstallerPath(const EkString& mainDirectory);

// Writes the entry of the definition's "installationname" (default its
// required "name") for the uninstaller at uninstallerPath; key holds the
// entry's key afterwards (the caller closes it).
void EkWriteUninstallEntry(EkRegistryKey& key, const EkXmlItem& definition, const EkString& uninstallerPath);
// Deletes the entry named in the installation state; key holds the uninstall
// list's key afterwards.
void EkDeleteUninstallEntry(EkRegistryKey& key, const EkXmlItem& state);

// A path without the double quotes around it (a text without them stays).
EkString EkUnquotePath(const EkString& text);
// The unquoted UninstallString of the entry installationName; throws the
// registry messages when the entry or the value is missing.
EkString EkReadUninstallString(const EkString& installationName);
