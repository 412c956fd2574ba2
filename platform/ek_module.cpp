/*
 * Brings a program up and down around one current module: EkWinMain has the factory build it,
 * fills its arguments, runs Initialize and Run, then deletes it. The module must be current before
 * Initialize, because the built-in resources and the window icons are reached through the global
 * pointer. Named service commands go through a table of handlers, which take their input from a
 * small argument record and may answer in it. Other parts move per-user data folders to their
 * place below the maker's folder, and hold the windows manager until the module that created it is
 * destroyed.
 */
#include "platform/ek_module.h"

#include "core/ek_codec.h"
#include "core/ek_event.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "core/ek_hash.h"
#include "core/ek_memory.h"
#include "os/ek_os.h"
#include "os/ek_os_files.h"
#include "os/ek_os_module.h"
#include "os/ek_os_gdi.h"
#include "os/ek_os_window.h"
#include "platform/ek_bitmap.h"
#include "platform/ek_font.h"
#include "platform/ek_platform_startup.h"
#include "streams/ek_file_stream.h"
#include "vector/ek_cpu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set by EkCreateModuleInstance and cleared by DeleteModuleInstance before the delete; null
// outside that span.
EkModule* gCurrentModule = nullptr;
void* gInstanceHandle = nullptr;
EkModuleFactory gFactory = nullptr;
// Set together by EkSetWindowsManager. The pointer alone gives no right to delete: only a windows
// module with createdWindowsManager set calls the destroy operation.
void* gWindowsManager = nullptr;
void (*gDestroyWindowsManager)(void*) = nullptr;

// Folds only A to Z, so bytes of a UTF-8 sequence must match exactly. Null equals only null, not
// the empty string.
bool EqualsAsciiNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  for (;; ++a, ++b) {
    char ca = *a, cb = *b;
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    // Both characters are equal here, so a zero means that both texts end together.
    if (ca == 0) return true;
  }
}

// Reads the first argument as zero-terminated UTF-8, so the caller must have put text in that
// slot. A missing record or a null pointer gives the empty string.
EkString NarrowArgument(const EkServiceArguments* arguments) {
  const char* text = arguments != nullptr ? static_cast<const char*>(arguments->First()) : nullptr;
  return text != nullptr ? EkString::FromUtf8(text) : EkString();
}

// The framework's own icon, kFrameworkIconSize square: a blue rounded
// square with a white arrow pointing down into a tray.
constexpr int32_t kFrameworkIconSize = 48;

void DrawFrameworkIcon(EkBitmap& image) {
  constexpr int32_t n = kFrameworkIconSize, radius = 9;
  EkBitmap drawn(n, n, false);
  image.Swap(drawn);
  EkColor* out = image.Pixels();
  // Without pixel memory the drawing stops here; ModuleIcon then finds nothing to copy and gives
  // no icon.
  if (out == nullptr) return;
  const EkColor blue{0xC8, 0x6C, 0x1E, 0xFF}, white{0xFF, 0xFF, 0xFF, 0xFF}, clear{0, 0, 0, 0};
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < n; ++x) {
      // Outside a corner's circle stays clear.
      const int32_t cx = std::clamp(x, radius, n - 1 - radius), cy = std::clamp(y, radius, n - 1 - radius);
      // The clamp moves a pixel to the nearest point of the inner square 9 to 38, so the distance
      // is zero except near the edges. Pixel (0, 0) is measured from (9, 9): 81 + 81 = 162 is more
      // than 81, so it stays clear.
      const bool inside = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
      const bool shaft = x >= 20 && x < 28 && y >= 8 && y < 24;
      // Doubled coordinates put the axis at 23.5, between two pixels, in line with the shaft. The
      // head narrows downwards: row 24 allows a distance of 21 and covers x 13 to 34, row 33
      // allows 3 and covers x 22 to 25.
      const bool head = y >= 24 && y < 34 && std::abs(x * 2 - 47) <= 2 * (34 - y) + 1;
      const bool tray = y >= 36 && y < 40 && x >= 10 && x < 38;
      out[y * n + x] = !inside ? clear : shaft || head || tray ? white : blue;
    }
}

// The program's icons for the window host: icon n is the PNG resource "n" of
// the current module; icon 1 without such a resource is the framework's own.
// None when a resource cannot be read.
ekos::Handle ModuleIcon(ekos::Handle, uintptr_t id) {
  // Assigned only by the last step, so each early return or caught failure leaves the result null.
  ekos::Handle icon = nullptr;
  EkCatchAll("ModuleIcon", [&] {
    EkModule* module = gCurrentModule;
    const EkString name = EkString::FromUInt64(id);
    EkBitmap image;
    if (module != nullptr && module->resources.Has(name))
      image.LoadPng(module->resources.Find(name).Open());
    else if (id == 1)
      DrawFrameworkIcon(image);
    else
      return;
    const EkColor* pixels = image.Pixels();
    const EkColor* palette = image.Palette();
    const uint8_t* indices = image.Indices();
    // An image comes either as direct colours or as a palette with indices; with neither form
    // complete there is nothing to convert.
    if (image.width < 1 || image.height < 1 || (pixels == nullptr && (palette == nullptr || indices == nullptr)))
      return;
    void* bits = nullptr;
    EkSysBitmap color(CreateDIB32(image.width, image.height, &bits), 1);
    EkSysBitmap mask(CreateDIB32(image.width, image.height, nullptr), 1);  // all kept: alpha decides
    if (color.Handle() == nullptr || mask.Handle() == nullptr) return;
    auto* out = static_cast<EkColor*>(bits);
    // Both forms end as 32-bit colours. An indexed pixel is looked up in the palette, so its alpha
    // comes from the palette entry.
    for (int64_t i = 0; i < image.PixelCount(); ++i) out[i] = pixels != nullptr ? pixels[i] : palette[indices[i]];
    ekos::ICONINFO info;
    info.fIcon = true;
    info.hbmColor = color.Handle();
    info.hbmMask = mask.Handle();
    icon = ekos::CreateIconIndirect(&info);
  });
  return icon;
}

// ---- Data folder migration

// True when the tree holds files only and each is named "*.winstate".
bool HoldsOnlyWindowStates(const EkString& folder) {
  EkList<EkString> entries;
  EkFileSystem::ListFiles(true, true, EkString(), folder, true, entries);
  // Folders in the list are passed over, so nested folders do not count against the tree, and an
  // empty tree gives true.
  for (const EkString& entry : entries) {
    if (EkFileSystem::DirectoryExists(entry)) continue;
    const EkString fileName = entry.FileName();
    const int32_t n = fileName.Length();
    // The suffix has 9 characters: "main.winstate" has 13, so Mid(4, 9) is compared. The length
    // test comes first to keep the start index from going negative.
    if (n < 9 || fileName.Mid(n - 9, 9).CompareNoCase(".winstate") != 0) return false;
  }
  return true;
}

bool FilesEqual(const EkString& a, const EkString& b) {
  EkStdFileStream fa(a, EkFileRead);
  EkStdFileStream fb(b, EkFileRead);
  // Different sizes settle the answer without reading any content.
  if (fa.GetSize() != fb.GetSize()) return false;
  uint8_t ba[16384], bb[16384];
  for (;;) {
    const int32_t na = fa.Read(ba, sizeof ba);
    const int32_t nb = fb.Read(bb, sizeof bb);
    // Blocks are compared pairwise, so both reads must give the same count. A mismatch counts as
    // unequal, which makes GetDataPath keep the old folder.
    if (na != nb) return false;
    if (na <= 0) return true;
    if (std::memcmp(ba, bb, static_cast<size_t>(na)) != 0) return false;
  }
}

// Every file of the old tree has an equal copy at the same place in the new one.
bool TreeCopiedEqual(const EkString& from, const EkString& to) {
  EkList<EkString> files;
  // Walks the old tree only; extra files in the new tree do not affect the result.
  EkFileSystem::ListFiles(false, true, from, from, true, files);
  for (const EkString& relative : files)
    if (!FilesEqual(EkString::CombinePath(from, relative), EkString::CombinePath(to, relative))) return false;
  return true;
}

}  // namespace

// ---- Service arguments and libraries

EkServiceArguments::~EkServiceArguments() {
  // Borrowed pointers are left alone; their owners outlive or release them separately.
  for (Entry& e : entries)
    if (e.kind == Owned) delete static_cast<EkObject*>(e.pointer);
}

void EkServiceArguments::SetBorrowed(int32_t index, void* pointer) {
  // An owned object in the slot is deleted before it is replaced. The index must be 0 to 3; it is
  // not checked here.
  if (entries[index].kind == Owned) delete static_cast<EkObject*>(entries[index].pointer);
  entries[index] = {Borrowed, pointer};
}

void EkServiceArguments::SetOwned(int32_t index, EkObject* object) {
  // The new object must not be the one this slot already owns, because the old one is deleted
  // before the new one is stored. From here on the record owns it.
  if (entries[index].kind == Owned) delete static_cast<EkObject*>(entries[index].pointer);
  entries[index] = {Owned, object};
}

void* EkLibrary::GetProcAddress(const char*) const {
  // No operation loads a library, so there is never a native module to search.
  throw EkException(EkTranslate("Dynamic link library has not been loaded."));
}

int32_t EkLibrary::ServiceCommand(const char* command, EkServiceArguments* arguments) const {
  if (handle_ == nullptr) throw EkException(EkTranslate("Dynamic link library has not been loaded."));
  if (module == nullptr) throw EkException(EkTranslate("The library does not support Vorlandt service access."));
  return module->ServiceCommand(command, arguments);
}

void EkLibrary::Unload() {
  // Only forgets the references: the module object is not deleted here.
  handle_ = nullptr;
  module = nullptr;
  name.Clear();
}

// ---- The module

EkModule::EkModule() {
  // COM needs no initialising here; FreeType lives as long as the module.
  freeTypeReady_ = EkFreeTypeInitialize();
}

EkModule::~EkModule() {
  EkCatchAll("EkModule::EkModule", [&] {
    // The flag is true only when the constructor's initialisation succeeded, so the release is
    // paired with it. The system fonts go before FreeType itself.
    if (freeTypeReady_) {
      freeTypeReady_ = false;
      EkFont::ReleaseSystemFonts();
      EkFreeTypeRelease();
    }
    EkEncoding::ReleaseTables();
    // Installing null takes the dictionary out of use, and what the call hands back is deleted
    // here.
    delete EkSetTranslationDictionary(nullptr);
  });
}

void EkModule::DLLLoaded(EkLibrary& library) {
  EkCatchAll("EkModule::DLLLoaded", [&] {
    using InitializeProc = EkModule* (*)(const EkLibraryInitRecord*);
    // The record is a local, so its address is valid only during the initialiser's call.
    EkLibraryInitRecord record{&EkMemory::GetTable(), EkEventsLock::Instance(), library.name};
    auto proc = reinterpret_cast<InitializeProc>(library.GetProcAddress("EkLibraryDLLInitialize"));
    if (proc != nullptr) library.module = proc(&record);
  });
}

void EkModule::Initialize() {
  EkCatchAll("EkModule::Initialize", [&] {
    // The path comes first because both the default name and the resource file are derived from
    // it.
    filePath = EkFileSystem::MakeAbsolute(EkString::FromUtf8(ekos::ModuleFilePath()));
    EkLoadGlobalResources();
    // A name set before Initialize is kept; otherwise a program at "/opt/demo/paint" becomes
    // "paint".
    if (name.IsEmpty()) name = filePath.FileBaseName();
    // The file beside the program is a fallback, read only when the built-in resources left the
    // library empty.
    if (resources.Resources().IsEmpty()) {
      const EkString library = EkString::ReplaceExtension(filePath, "ekrf");
      if (EkFileSystem::Exists(library)) resources.LoadFile(library);
    }
    ekos::SetIconLoader(&ModuleIcon);
    std::string instance = name.ToLower().Utf8();
    std::string desktopClass = className.IsEmpty() ? name.Utf8() : className.Utf8();
    // Works on the first UTF-8 byte and only on a to z: "paint" gives the instance "paint" and the
    // class "Paint", while a name that starts with an accented letter keeps it. A className that
    // was set is used unchanged.
    if (className.IsEmpty() && !desktopClass.empty() && desktopClass[0] >= 'a' && desktopClass[0] <= 'z')
      desktopClass[0] = static_cast<char>(desktopClass[0] - 'a' + 'A');
    ekos::SetApplicationClass(instance, desktopClass);
  });
}

void EkModule::RegisterAllPlugins(const EkString&) {}

int32_t EkModule::ServiceCommand(const char* command, EkServiceArguments* args) {
  // Tested before the table, so a handler registered under this name is never reached.
  if (EqualsAsciiNoCase(command, "EkRegisterAllPlugins")) {
    RegisterAllPlugins(NarrowArgument(args));
    return 0;
  }
  // Searches in order of registration; with two entries of the same name the first one wins.
  for (int32_t i = 0; i < serviceCommandCount; ++i)
    if (EqualsAsciiNoCase(command, serviceCommands[i].name)) return serviceCommands[i].handler(this, args);
  return -1;
}

bool EkModule::AddServiceCommand(const char* command, EkServiceHandler handler) {
  // The table has a fixed size of 64, so the 65th command is refused and nothing is stored.
  // Duplicate names are not looked for.
  if (serviceCommandCount >= kMaxServiceCommands) return false;
  serviceCommands[serviceCommandCount++] = {command, handler};
  return true;
}

EkString EkModule::GetDataPath(const EkString& folderName) {
  // The name must be a single path component; a separator, a colon or ".." could lead out of the
  // maker's folder.
  if (folderName.IsEmpty() || folderName == "." || folderName == ".." || folderName.IndexOf(u'/') >= 0 ||
      folderName.IndexOf(u'\\') >= 0 || folderName.IndexOf(u':') >= 0)
    throw EkException(EkTranslate("Invalid data folder name."));
  const EkString base = EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData);
  const EkString maker = EkString::CombinePath(base, "Vorlandt");
  const EkString oldFolder = EkFileSystem::MakeAbsolute(EkString::CombinePath(base, folderName));
  const EkString newFolder = EkFileSystem::MakeAbsolute(EkString::CombinePath(maker, folderName));
  // Only a folder of window states is ours to move: another program may use the name.
  if (EkFileSystem::IsAccessibleDirectory(oldFolder) && HoldsOnlyWindowStates(oldFolder)) {
    // The parent folder has to exist before the rename can move anything into it. A failure here
    // is not final, as the rename then decides.
    EkCatchAll("EkModule::GetDataPath create nextdir", [&] { EkFileSystem::CreatePath(maker); });
    try {
      EkFileSystem::Rename(oldFolder, newFolder);
    } catch (const EkException&) {
      // When renaming fails, the tree is copied instead. The old one is deleted only after every
      // file has compared equal, so an incomplete copy leaves the original data in place.
      EkCatchAll("EkModule::GetDataPath copy previous data", [&] {
        EkFileSystem::CopyDirectoryTree(oldFolder, newFolder);
        if (TreeCopiedEqual(oldFolder, newFolder)) EkFileSystem::DeleteTree(oldFolder, false);
      });
    }
  }
  // Also covers the case without old data. A failure to create the folder does not reach the
  // caller, who still gets the path.
  EkCatchAll("EkModule::GetDataPath", [&] { EkFileSystem::CreatePath(newFolder); });
  return newFolder;
}

void EkModule::RemoveDataFolderWhenEmpty(const EkString& folderName) {
  // Applies the same name rule as GetDataPath, but an invalid name is ignored instead of throwing.
  if (folderName.IsEmpty() || folderName == "." || folderName == ".." || folderName.IndexOf(u'/') >= 0 ||
      folderName.IndexOf(u'\\') >= 0 || folderName.IndexOf(u':') >= 0)
    return;
  const EkString maker = EkString::CombinePath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData), "Vorlandt");
  std::string host;
  if (!ekos::HostPath(EkString::CombinePath(maker, folderName).Utf8(), &host)) return;
  // The data folder and the maker's folder. Below a system root the user's
  // data folders above were made for this run's files too: they go up to the
  // root while empty. A real home keeps them.
  ekos::RemoveFoldersWhenEmpty(host, 2);
}

// ---- The windows module

EkWindowsModule::~EkWindowsModule() {
  // Runs before the base destructor, so the manager is gone before the fonts and FreeType are
  // released.
  if (createdWindowsManager) {
    createdWindowsManager = false;
    void* manager = gWindowsManager;
    void (*destroy)(void*) = gDestroyWindowsManager;
    // The globals are cleared before the call, so code run by the manager's destruction finds no
    // manager through EkWindowsManager.
    gWindowsManager = nullptr;
    gDestroyWindowsManager = nullptr;
    if (manager != nullptr && destroy != nullptr) destroy(manager);
  }
}

void EkWindowsModule::DLLLoaded(EkLibrary& library) {
  // The base class goes first because it sets library.module, which ServiceCommand needs.
  EkModule::DLLLoaded(library);
  EkCatchAll("EkWindowsModule::DLLLoaded", [&] {
    if (gWindowsManager == nullptr) return;
    EkServiceArguments args;
    // Borrowed, so the manager survives the end of the argument record.
    args.SetBorrowed(0, gWindowsManager);
    library.ServiceCommand("EkWindowsConfiguration", &args);
  });
}

void EkWindowsModule::Initialize() {
  // The commands are added after the base set-up and without a duplicate check, so each further
  // call would use up three more table entries.
  EkModule::Initialize();
  AddServiceCommand("EkWindowsConfiguration", &CmdConfiguration);
  AddServiceCommand("EkWindowsCreateStyle", &CmdCreateStyle);
  AddServiceCommand("EkWindowsRegisterStyle", &CmdRegisterStyle);
}

EkObject* EkWindowsModule::CreateStyle(const EkString&) { return nullptr; }
void EkWindowsModule::RegisterStyle(bool) {}

int32_t EkWindowsModule::CmdConfiguration(EkModule*, EkServiceArguments* arguments) {
  // Answers by overwriting the first argument; the pointer is null while no manager is set.
  if (arguments != nullptr) arguments->SetBorrowed(0, gWindowsManager);
  return 0;
}

int32_t EkWindowsModule::CmdCreateStyle(EkModule* module, EkServiceArguments* arguments) {
  // A pointer does not fit the 32-bit result: the new style replaces the first
  // argument (the caller owns it) and the result says whether there is one.
  EkObject* style = static_cast<EkWindowsModule*>(module)->CreateStyle(NarrowArgument(arguments));
  // The name was already read from this slot, so it can now carry the result. Storing it as
  // borrowed keeps the record from deleting the style.
  if (arguments != nullptr) arguments->SetBorrowed(0, style);
  return style != nullptr ? 1 : 0;
}

int32_t EkWindowsModule::CmdRegisterStyle(EkModule* module, EkServiceArguments* arguments) {
  // The first argument is a flag: any non-null pointer means true, and it is not dereferenced.
  static_cast<EkWindowsModule*>(module)->RegisterStyle(arguments != nullptr && arguments->First() != nullptr);
  return 0;
}

void EkSetWindowsManager(void* manager, void (*destroy)(void*)) {
  // Replaces both values without destroying an earlier manager; that stays with whoever set it.
  gWindowsManager = manager;
  gDestroyWindowsManager = destroy;
}

void* EkWindowsManager() { return gWindowsManager; }

// ---- Process-wide operations

void EkSetModuleFactory(EkModuleFactory factory) { gFactory = factory; }
EkModule* EkCurrentModule() { return gCurrentModule; }

void EkCreateModuleInstance() {
  EkCatchAll("EkCreateModuleInstance", [] {
    // Without a factory or a module the current pointer stays as it was, and EkWinMain reports a
    // null one.
    if (gFactory == nullptr) return;
    EkModule* module = gFactory();
    if (module == nullptr) return;
    gCurrentModule = module;
    // Filled in after construction, so a module's constructor cannot use the instance handle yet,
    // nor find itself through EkCurrentModule.
    module->instanceHandle = gInstanceHandle;
  });
}

void DeleteModuleInstance() {
  EkCatchAll("EkCreateModuleInstance", [] {
    EkModule* module = gCurrentModule;
    // Cleared before the delete, so the destructor sees no current module and a second call
    // deletes null, which does nothing.
    gCurrentModule = nullptr;
    delete module;
  });
}

void ShowErrorBox(const EkString& text) {
  // The temporary UTF-16 string lives until the end of this statement, so its pointer stays valid
  // while MessageBox runs.
  ekos::MessageBox(nullptr, text.ToU16().c_str(), nullptr, ekos::MB_OK | ekos::MB_ICONEXCLAMATION);
}

void ShowFatalError() { ShowErrorBox(EkTranslate("Fatal exception occured. Please contact the developer.")); }

void EkLoadGlobalResources() {
  EkCatchAll("EkLoadGlobalResources", [] {
    const EkGlobalResourceBlob& blob = EkGlobalResources();
    // No built-in data is a normal case, not an error; Initialize then tries the file beside the
    // program.
    if (blob.data == nullptr || gCurrentModule == nullptr) return;
    EkMemoryStream stream;
    stream.Attach(const_cast<uint8_t*>(blob.data), blob.size);
    gCurrentModule->resources.LoadShared(stream);
  });
}

int32_t EkWinMain(void* instance, int argc, const char* const* argv) {
  try {
    EkDetectCpuFeatures();
    VecCpuInit();
    // Stored before the module is created, because EkCreateModuleInstance copies it into the
    // module.
    gInstanceHandle = instance;
    EkCreateModuleInstance();
  } catch (...) {
    ShowFatalError();
    return -1;
  }
  EkModule* module = gCurrentModule;
  // Catches a missing factory, a factory that returned null and a failure already handled inside
  // EkCreateModuleInstance.
  if (module == nullptr) {
    ShowFatalError();
    return -1;
  }
  try {
    // Starts at 1 to leave out the program name. A null entry becomes an empty string, so the
    // later arguments keep their positions.
    for (int i = 1; i < argc; ++i) module->arguments.Add(EkString::FromUtf8(argv[i] != nullptr ? argv[i] : ""));
    if (module->arguments.IsEmpty()) module->arguments.Add(EkString::FromUtf8(ekos::ModuleFilePath()));
    module->Initialize();
    const int32_t code = module->Run();
    // Deleted only after Run has returned; its result is held in code, since the module is gone by
    // the return.
    DeleteModuleInstance();
    return code;
  } catch (const EkException& e) {
    // The message is shown while the module still exists, before its destructor takes down the
    // fonts and the translations.
    ShowErrorBox(e.Message());
    DeleteModuleInstance();
    return -1;
  } catch (...) {
    ShowFatalError();
    return -1;
  }
}

int EkMain(int argc, char** argv) { return EkWinMain(nullptr, argc, argv); }

// ---- Start-up

std::vector<EkStartupStep> EkPlatformStartupSteps() {
  // One step: its start action asks for the system fonts and its end action releases them.
  // ~EkModule calls the same release when FreeType was initialised.
  return {{EkStartupSlot::FontList, [] { EkFont::SystemFonts(); }, [] { EkFont::ReleaseSystemFonts(); }}};
}
