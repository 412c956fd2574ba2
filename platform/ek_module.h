// The application module and the program entry: EkWinMain creates the module
// through the installed factory, hands it the arguments, initialises and runs
// it, deletes it, and turns failures into message boxes and the exit code -1.
#pragma once

#include "core/ek_list.h"
#include "core/ek_object.h"
#include "core/ek_string.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_resource_library.h"

#include <cstdint>

class EkModule;

// Four {kind, pointer} pairs: kind 0 empty, 1 borrowed, 2 an owned EkObject
// deleted with the record.
struct EkServiceArguments {
  enum : int32_t { Empty = 0, Borrowed = 1, Owned = 2 };
  struct Entry {
    int32_t kind = Empty;
    void* pointer = nullptr;
  };

  EkServiceArguments() = default;
  EkServiceArguments(const EkServiceArguments&) = delete;
  EkServiceArguments& operator=(const EkServiceArguments&) = delete;
  ~EkServiceArguments();

  void SetBorrowed(int32_t index, void* pointer);
  void SetOwned(int32_t index, EkObject* object);
  void* First() const { return entries[0].pointer; }

  Entry entries[4];
};

using EkServiceHandler = int32_t (*)(EkModule* module, EkServiceArguments* arguments);

// A dynamically loaded library. Nothing in this program loads one, so a
// library is never loaded and its calls throw.
class EkLibrary {
 public:
  explicit EkLibrary(const EkString& libraryName = EkString()) : name(libraryName) {}
  // Throws "Dynamic link library has not been loaded." without a native module.
  void* GetProcAddress(const char* procName) const;
  // Also throws "The library does not support Vorlandt service access." when the
  // library's initialisation gave no module.
  int32_t ServiceCommand(const char* command, EkServiceArguments* arguments) const;
  void Unload();
  bool IsLoaded() const { return handle_ != nullptr; }

  EkString name;
  EkModule* module = nullptr;

 private:
  void* handle_ = nullptr;
};

// What a host hands to a loaded library's "EkLibraryDLLInitialize".
struct EkLibraryInitRecord {
  const void* allocatorTable = nullptr;
  void* eventLock = nullptr;
  EkString name;
};

class EkModule : public EkObject {
 public:
  static constexpr int32_t kMaxServiceCommands = 64;
  struct ServiceEntry {
    const char* name = nullptr;
    EkServiceHandler handler = nullptr;
  };

  EkModule();
  EkModule(const EkModule&) = delete;
  EkModule& operator=(const EkModule&) = delete;
  ~EkModule() override;

  virtual void DLLLoaded(EkLibrary& library);
  // Program path, built-in resources, name and "<path>.ekrf".
  virtual void Initialize();
  virtual int32_t Run() = 0;
  virtual void RegisterAllPlugins(const EkString& path);

  // The handler's result; 0 for "EkRegisterAllPlugins"; -1 when nothing matches
  // (names compared without regard to ASCII case).
  int32_t ServiceCommand(const char* command, EkServiceArguments* arguments);
  // False when the table is full. The name must be static text.
  bool AddServiceCommand(const char* command, EkServiceHandler handler);

  // The per-user data folder of that name below the maker's folder, created.
  // Throws "Invalid data folder name." for a name with a separator, "." or "..".
  static EkString GetDataPath(const EkString& folderName);
  EkString GetDataPath() const { return GetDataPath(name); }
  // Removes the data folder of that name, then the maker's folder, each only
  // when it is empty; below EK_SYSROOT also the folders above, up to the root,
  // while they are left empty. Nothing is created.
  static void RemoveDataFolderWhenEmpty(const EkString& folderName);

  EkString filePath;
  EkString name;
  // The desktop's class of the program's windows (WM_CLASS, beside the name
  // in lower case); empty: the name with its first letter in upper case.
  EkString className;
  EkResourceLibrary resources;
  EkMemoryStream resourceStream;
  ServiceEntry serviceCommands[kMaxServiceCommands];
  int32_t serviceCommandCount = 0;
  EkList<EkString> arguments;
  EkConsoleStream console;
  void* instanceHandle = nullptr;

 private:
  bool freeTypeReady_ = false;
};

class EkWindowsModule : public EkModule {
 public:
  EkWindowsModule() = default;
  ~EkWindowsModule() override;

  void DLLLoaded(EkLibrary& library) override;
  void Initialize() override;
  virtual EkObject* CreateStyle(const EkString& styleName);
  virtual void RegisterStyle(bool enable);

  static int32_t CmdConfiguration(EkModule* module, EkServiceArguments* arguments);
  // The style (or null) comes back as the first argument; the result is 1 with one.
  static int32_t CmdCreateStyle(EkModule* module, EkServiceArguments* arguments);
  static int32_t CmdRegisterStyle(EkModule* module, EkServiceArguments* arguments);

  // Set when this module created the windows manager.
  bool createdWindowsManager = false;
};

// The process's windows manager as the module layer sees it: the pointer
// handed out by "EkWindowsConfiguration" and the operation that deletes it
// (run by the windows module that created it).
void EkSetWindowsManager(void* manager, void (*destroy)(void* manager));
void* EkWindowsManager();

// The module factory the program installs; EkCreateModuleInstance calls it.
using EkModuleFactory = EkModule* (*)();
void EkSetModuleFactory(EkModuleFactory factory);
EkModule* EkCurrentModule();
void EkCreateModuleInstance();
void DeleteModuleInstance();

void ShowErrorBox(const EkString& text);
void ShowFatalError();
void EkLoadGlobalResources();

// The entry: arguments are the program's own (argv after the program name) as
// UTF-8; with none, the one argument is the program's own path.
int32_t EkWinMain(void* instance, int argc, const char* const* argv);
// The adapter for a C++ main.
int EkMain(int argc, char** argv);
