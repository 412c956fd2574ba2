// The registry service: hives of keys and typed values kept as files, in the
// place of the Windows registry.
//
// Each hive (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) is one file in the store
// folder (RegistryStoreDirectory). Key paths are "\"-separated below their
// hive; key and value names are matched without regard to ASCII case and keep
// the case they were created with. Every call reads the hive under a shared
// file lock; every change is made under an exclusive lock by writing a new file
// and renaming it over the old one, so a crash leaves the old or the new hive
// and concurrent processes lose no change. A hive file that does not exist is a
// new hive; HKEY_LOCAL_MACHINE then holds
// "Software\Microsoft\Windows\CurrentVersion\Uninstall".
// A change that leaves a hive as a new one removes its file and lock instead,
// and the store folders left empty, so nothing stays once the last value and
// added key are gone.
//
// Hive file "<store>/<HIVE NAME>.hive", integers little-endian:
//
//   +0   8  magic "EKHIVE01"
//   +8   4  body size B
//   +12  4  CRC-32 (IEEE) of the body
//   +16  B  body:
//             u32 key count, then per key, parents before children:
//               u32 n, n UTF-16 units: the key path below the hive ("" the root)
//               u32 value count, then per value:
//                 u32 n, n UTF-16 units: the value name ("" the default value)
//                 u32 type, u32 size, size bytes of data
//
// The file is exactly 16 + B bytes long. A file that is shorter or longer,
// fails its checksum, repeats a key or a value, or has a count that runs past
// the body is damaged: every call on that hive then fails with
// RegistryStatus::StoreFailure and a text naming the file, and nothing is
// written over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ekos {

// Key handles. The two roots are predefined; others come from RegistryOpenKey
// and RegistryCreateKey and are given back with RegistryCloseKey.
using RegistryKey = uint32_t;
constexpr RegistryKey kRegistryNoKey = 0;
constexpr RegistryKey kRegistryCurrentUser = 0x80000001u;
constexpr RegistryKey kRegistryLocalMachine = 0x80000002u;

// Value types.
enum : uint32_t {
  kRegNone = 0,
  kRegString = 1,        // REG_SZ: UTF-16LE with a terminating zero
  kRegExpandString = 2,  // REG_EXPAND_SZ
  kRegBinary = 3,
  kRegDword = 4,        // 4 bytes little-endian
  kRegMultiString = 7,  // REG_MULTI_SZ: zero-terminated strings, then one more zero
  kRegQword = 11,       // 8 bytes little-endian
};

enum class RegistryStatus {
  Ok,
  NotFound,       // no such key or value
  HasSubKeys,     // a key with sub keys cannot be deleted
  InvalidHandle,  // not an open key
  InvalidName,    // an empty key name component, or deleting a hive's root
  StoreFailure,   // the hive file cannot be read or written, or is damaged
};

struct RegistryResult {
  RegistryStatus status = RegistryStatus::Ok;
  std::string detail;  // for StoreFailure: what went wrong with which file
  bool Ok() const { return status == RegistryStatus::Ok; }
};

// The folder of the hive files: /var/lib/ek/registry when the process may
// create and write it; else the user's data folder ($XDG_DATA_HOME or
// ~/.local/share, without a home the runtime folder $XDG_RUNTIME_DIR when it
// is the user's and no one else may write it; then /ek/registry). Both below
// EK_SYSROOT when that is set. Empty when there is none: no private folder,
// or a user's store folder ("ek", "ek/registry", "ek/locks") that is a link,
// another user's or writable by others; RegistryStoreProblem says which.
std::string RegistryStoreDirectory();
std::string RegistryStoreProblem();
// Removes a store folder ("<...>/ek/registry", "<...>/ek/locks") while it is
// empty, then the "ek" folder above it and, below EK_SYSROOT, the folders
// above that up to the root, each while it is left empty.
void RemoveStoreFoldersWhenEmpty(const std::string& dir);

// Opens the key at path below parent ("" opens parent again).
RegistryResult RegistryOpenKey(RegistryKey parent, const std::u16string& path, RegistryKey* key);
// Opens the key, creating it and any missing key above it.
RegistryResult RegistryCreateKey(RegistryKey parent, const std::u16string& path, RegistryKey* key);
// Deletes the key at path below parent; it must exist and have no sub keys.
RegistryResult RegistryDeleteKey(RegistryKey parent, const std::u16string& path);
// Reads a value's type and data.
RegistryResult RegistryQueryValue(RegistryKey key, const std::u16string& name, uint32_t* type,
                                  std::vector<uint8_t>* data);
// Writes a value, replacing one of the same name.
RegistryResult RegistrySetValue(RegistryKey key, const std::u16string& name, uint32_t type, const void* data,
                                size_t size);
// Writes several values of one key in one change of the hive: all of them or,
// on a failure, none.
struct RegistryValueData {
  std::u16string name;
  uint32_t type = kRegNone;
  std::vector<uint8_t> data;
};
RegistryResult RegistrySetValues(RegistryKey key, const std::vector<RegistryValueData>& values);
// Deletes a value; NotFound when the key has no value of that name.
RegistryResult RegistryDeleteValue(RegistryKey key, const std::u16string& name);
// Gives back a handle; the predefined roots and kRegistryNoKey are ignored.
void RegistryCloseKey(RegistryKey key);

}  // namespace ekos
