// The program entry and the application module: arguments, failures and their
// boxes, initialisation, service commands, libraries and the data folder.
#include "platform/ek_module.h"

#include "core/ek_codec.h"
#include "core/ek_exception.h"
#include "core/ek_file_system.h"
#include "os/ek_os_files.h"
#include "os/ek_os_gdi.h"
#include "os/ek_os_module.h"
#include "os/ek_os_window.h"
#include "os/ek_os_window_backend.h"
#include "platform/ek_bitmap.h"
#include "streams/ek_memory_stream.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/platform/platform_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace {

using EkTest::TestModule;

// The factory hands out a bare `new`: whoever creates the instance through it must also end it, by
// `EkWinMain` or by `DeleteModuleInstance`.
EkModule* MakeTestModule() { return new TestModule(); }
EkModule* ThrowingFactory() { throw EkException("no module"); }

std::string U8(const std::u16string& s) { return EkString(s.c_str()).Utf8(); }

// One resource in the resource library format.
std::string ResourceBlob(const std::string& id = "hello", const std::string& data = "hello") {
  // The offset counts from the start of the data part, not of the blob, so a single resource sits
  // at 0 whatever the length of the index.
  const std::string index = "<library><resources><resource id=\"" + id + "\" offset=\"0\" size=\"" +
                            std::to_string(data.size()) + "\"/></resources></library>";
  // The header is 12 bytes: four left at zero, the index length at byte 4 and the data length at
  // byte 8, both in the byte order of the host. Index and data follow without padding.
  std::string blob(12, '\0');
  const uint32_t sizes[2] = {static_cast<uint32_t>(index.size()), static_cast<uint32_t>(data.size())};
  std::memcpy(&blob[4], sizes, 8);
  return blob + index + data;
}

// The module path, the factory, `TestModule::run` and the queue of message boxes are process-wide,
// so the fixture sets them before a test; `TearDown` takes back the factory and the path.
class ModuleTest : public EkTest::WindowHostTest {
 protected:
  void SetUp() override {
    EkTest::WindowHostTest::SetUp();
    ekos::SetModuleFilePath("C:/opt/app/setup");
    EkSetModuleFactory(&MakeTestModule);
    TestModule::run = nullptr;
    // Boxes left in the queue by an earlier test would upset the exact counts below, so they are
    // taken and dropped here.
    ekos::script::TakeMessageBoxes();
  }
  void TearDown() override {
    // A test may end with its module still alive, as `ServiceCommands` does, or without having an
    // instance at all. The module goes before the path and the window host it was set up with.
    DeleteModuleInstance();
    EkSetModuleFactory(nullptr);
    ekos::SetModuleFilePath("");
    EkTest::WindowHostTest::TearDown();
  }

  // Stands in for the root of the drive: the module path `C:/opt/app/setup` is found under
  // `opt/app/setup` in this folder.
  EkTest::TempSysroot sysroot_{"ek_module"};
};

TEST_F(ModuleTest, ArgumentsArriveWhole) {
  const std::string longArgument(2000, 'x');
  struct Case {
    std::vector<const char*> argv;
    std::vector<std::string> expected;
  } cases[] = {
      {{"prog"}, {"C:/opt/app/setup"}},  // none: the program's own path
      {{"prog",
        "gr\xC3\xBC\xC3\x9F"
        "e",
        longArgument.c_str(), ""},
       {"gr\xC3\xBC\xC3\x9F"
        "e",
        longArgument, ""}},
  };
  for (const Case& c : cases) {
    TestModule::run = [](TestModule&) { return 7; };
    // The value from `Run` comes back as the exit code. The module is gone by then, so the
    // arguments are checked on the copy that the destructor of `TestModule` left in
    // `lastArguments`.
    EXPECT_EQ(EkWinMain(nullptr, static_cast<int>(c.argv.size()), c.argv.data()), 7);
    EXPECT_TRUE(TestModule::deleted);
    EXPECT_EQ(EkCurrentModule(), nullptr);
    ASSERT_EQ(TestModule::lastArguments.Count(), static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i)
      EXPECT_EQ(TestModule::lastArguments[static_cast<int32_t>(i)].Utf8(), c.expected[i]);
  }
  // This reads the second case, which ran last. Its first argument has 7 bytes in UTF-8, since two
  // of the five characters take two bytes, but 5 UTF-16 units.
  EXPECT_EQ(TestModule::lastArguments[0].Length(), 5);  // UTF-16 units, not bytes
  EXPECT_TRUE(ekos::script::TakeMessageBoxes().empty());
}

TEST_F(ModuleTest, DeletingTheModuleReleasesTheEncodingTables) {
  const EkEncoding::Codec& codec = EkEncoding::FindCodec("windows-1250");
  const EkSharedBuffer before = codec.Encode(EkString::FromUtf8("\u0179\u00f3\u0142w"), false);
  EXPECT_GE(EkEncoding::BuiltTables(), 2);  // the name table and this page's index
  // The tables are shared by the whole process, yet the end of a module frees them. `codec` is not
  // used past this point; the page is looked up again below.
  delete new TestModule();
  EXPECT_EQ(EkEncoding::BuiltTables(), 0);
  // Encoding again after the release has to rebuild the tables on demand and give the same bytes
  // as before.
  const EkSharedBuffer after =
      EkEncoding::FindCodec("windows-1250").Encode(EkString::FromUtf8("\u0179\u00f3\u0142w"), false);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.Data()), static_cast<size_t>(after.Size())),
            std::string(reinterpret_cast<const char*>(before.Data()), static_cast<size_t>(before.Size())));
}

TEST_F(ModuleTest, FailuresShowBoxesAndEndWithMinusOne) {
  const char* argv[] = {"prog"};
  struct Case {
    // An `EkException` shows its own text and the module is deleted; another exception, here
    // `std::bad_alloc`, shows the fixed text and leaves the module in place.
    std::function<int32_t(TestModule&)> run;
    const char* box;
    bool deleted;
  } cases[] = {
      {[](TestModule&) -> int32_t { throw EkException("x"); }, "x", true},
      {[](TestModule&) -> int32_t { throw std::bad_alloc(); }, "Fatal exception occured. Please contact the developer.",
       false},
  };
  for (const Case& c : cases) {
    TestModule::run = c.run;
    EXPECT_EQ(EkWinMain(nullptr, 1, argv), -1);
    const auto boxes = ekos::script::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(U8(boxes[0].text), c.box);
    EXPECT_EQ(boxes[0].caption, u"");
    EXPECT_EQ(boxes[0].flags, 0x30u);
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(TestModule::deleted, c.deleted);
    EXPECT_EQ(EkCurrentModule() != nullptr, !c.deleted);
    // After the second case the module is still current. It has to go here, or the check for no
    // module after the failing factory would meet the old one.
    DeleteModuleInstance();
  }
  // A factory that fails leaves no module: the fatal box, -1.
  EkSetModuleFactory(&ThrowingFactory);
  // The factory throws an `EkException` too, but its text "no module" does not reach the box: the
  // exception's own text is shown for a failure in `Run`, not for one while the module is being
  // made.
  EXPECT_EQ(EkWinMain(nullptr, 1, argv), -1);
  EXPECT_EQ(EkCurrentModule(), nullptr);
  const auto boxes = ekos::script::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(U8(boxes[0].text), "Fatal exception occured. Please contact the developer.");
}

TEST_F(ModuleTest, InitializeSetsPathNameAndResources) {
  EkCreateModuleInstance();
  EkModule& module = *EkCurrentModule();
  EkTest::WriteHost(sysroot_.Host("opt/app/setup.ekrf"), ResourceBlob());
  module.Initialize();
  EXPECT_EQ(module.filePath, "C:/opt/app/setup");
  EXPECT_EQ(module.name, "setup");
  EXPECT_TRUE(module.resources.Has("hello"));  // from "<path>.ekrf"
  DeleteModuleInstance();

  // A preset name stays; a registered blob comes first and keeps the file away.
  const std::string blob = ResourceBlob();
  // The blob is registered by address, so `blob` must outlive the module that reads from it and
  // the registration itself.
  RegisterGlobalResourceBlob(blob.data(), static_cast<int32_t>(blob.size()));
  EkTest::WriteHost(sysroot_.Host("opt/app/setup.ekrf"), "broken");
  EkCreateModuleInstance();
  EkModule& second = *EkCurrentModule();
  second.name = "preset";
  second.Initialize();
  EXPECT_EQ(second.name, "preset");
  EXPECT_TRUE(second.resources.Has("hello"));
  // The data is the last 5 bytes of the blob, "hello". Comparing addresses rather than contents
  // shows that the module reads the registered memory in place, without a copy.
  EXPECT_EQ(second.resources.DataBlock(), reinterpret_cast<const uint8_t*>(blob.data()) + blob.size() - 5);
  DeleteModuleInstance();
  // The registration would otherwise keep pointing at the local `blob` after the test and would
  // also keep later modules from reading their resource file.
  EkGlobalResources() = EkGlobalResourceBlob{};
}

// Icon 1 is the PNG resource "1"; without one, the framework's own 48x48
// icon (clear corners, blue face, a white arrow); a resource that is no image
// gives none.
TEST_F(ModuleTest, IconOneIsThePngResourceOneElseTheFrameworks) {
  // A 2x1 image: opaque red, half-transparent blue.
  EkBitmap image(2, 1, false);
  // `EkColor` lists blue, green, red, alpha, so this is opaque red and comes back as 0xFFFF0000
  // from the icon.
  image.Pixels()[0] = EkColor{0, 0, 255, 255};
  image.Pixels()[1] = EkColor{255, 0, 0, 128};
  EkMemoryStream png;
  image.SavePng(png);
  const std::string bytes(reinterpret_cast<const char*>(png.Data()), static_cast<size_t>(png.Size()));
  struct Case {
    // The three cases are a valid image under id "1", the same image under an id that is not asked
    // for, and an id "1" whose data cannot be decoded. The last does not fall back to the
    // framework's icon.
    std::string id, data;
    int32_t size;  // 0: no icon
  } cases[] = {{"1", bytes, 2}, {"2", bytes, 48}, {"1", "not an image", 0}};
  for (const Case& c : cases) {
    EkTest::WriteHost(sysroot_.Host("opt/app/setup.ekrf"), ResourceBlob(c.id, c.data));
    EkCreateModuleInstance();
    EkCurrentModule()->Initialize();
    ekos::Handle icon = ekos::LoadIcon(nullptr, 1);
    ASSERT_EQ(icon != nullptr, c.size != 0) << c.id;
    if (icon) {
      EXPECT_EQ(ekos::LoadIcon(nullptr, 1), icon);  // loaded once, then shared
      ekos::CursorImage pixels;
      ASSERT_TRUE(ekos::GetCursorImage(icon, &pixels));
      EXPECT_EQ(pixels.width, c.size);
      if (c.size == 2) {
        EXPECT_EQ(pixels.height, 1);
        // The colours are not multiplied by alpha: the half-transparent blue keeps its full 0xFF
        // beside the alpha of 0x80.
        EXPECT_EQ(pixels.pixels, (std::vector<uint32_t>{0xFFFF0000u, 0x800000FFu}));
      } else {
        ASSERT_EQ(pixels.height, 48);
        EXPECT_EQ(pixels.pixels[0] >> 24, 0u);                // a clear corner
        // Pixels are stored row by row, so the index is row * 48 + column: here row 24, column 4,
        // and below row 16, column 24.
        EXPECT_EQ(pixels.pixels[24 * 48 + 4], 0xFF1E6CC8u);   // the face
        EXPECT_EQ(pixels.pixels[16 * 48 + 24], 0xFFFFFFFFu);  // the arrow
      }
    }
    DeleteModuleInstance();
  }
  // The icon loader is set in the window layer and not in the module, so it is cleared by hand
  // before the next test.
  ekos::SetIconLoader(nullptr);
}

// The desktop class of the windows: the name in lower case and the module's
// class, else the name with a capital.
TEST_F(ModuleTest, InitializeGivesTheWindowHostTheProgramsClass) {
  struct Case {
    const char* name;
    const char* className;
    const char* instance;
    const char* desktopClass;
  };
  for (const Case& c : {Case{"eksetup", "EkSetup", "eksetup", "EkSetup"}, Case{"Setup", "", "setup", "Setup"},
                        Case{"gallery", "", "gallery", "Gallery"}}) {
    EkCreateModuleInstance();
    // Name and class have to be set before `Initialize`, which passes them on to the window host.
    // A class that is set is taken as it stands; an empty one is derived, as "gallery" gives
    // "Gallery".
    EkCurrentModule()->name = c.name;
    EkCurrentModule()->className = c.className;
    EkCurrentModule()->Initialize();
    std::string instance, desktopClass;
    ASSERT_TRUE(ekos::winhost::ApplicationClass(&instance, &desktopClass)) << c.name;
    EXPECT_EQ(instance, c.instance);
    EXPECT_EQ(desktopClass, c.desktopClass);
    DeleteModuleInstance();
  }
  ekos::SetApplicationClass("", "");
  ekos::SetIconLoader(nullptr);
}

// 42 differs from the 0, 1 and -1 of the other commands in the test, so the result tells whether
// this handler ran.
int32_t Answer(EkModule*, EkServiceArguments*) { return 42; }

TEST_F(ModuleTest, ServiceCommands) {
  EkCreateModuleInstance();
  auto& module = static_cast<TestModule&>(*EkCurrentModule());
  module.Initialize();
  // Just an address to recognise: the manager is handed through as a pointer, and the test
  // compares it without using what it points to.
  int manager = 0;
  EkSetWindowsManager(&manager, nullptr);
  module.AddServiceCommand("EkRegisterAllPlugins", &Answer);
  module.AddServiceCommand("Answer", &Answer);
  EkServiceArguments args;
  args.SetBorrowed(0, const_cast<char*>("C:/plugins"));
  // Names are matched without regard to case. The result is 0 and not 42, although `Answer` was
  // added under the same name.
  EXPECT_EQ(module.ServiceCommand("ekregisterallplugins", &args), 0);  // the built-in one wins
  EXPECT_EQ(module.pluginPath, "C:/plugins");
  EXPECT_EQ(module.ServiceCommand("ANSWER", nullptr), 42);
  // The whole name must match: "Answer2" does not reach "Answer", and an unknown command gives -1.
  EXPECT_EQ(module.ServiceCommand("Answer2", nullptr), -1);
  EXPECT_EQ(module.ServiceCommand("EkWindowsCreateStyle", &args), 0);
  EXPECT_EQ(TestModule::lastStyleRequest, "C:/plugins");
  // The slot carries the style name in and the new style out. `CreateStyle` made none for this
  // name, so the result is 0 and the name in the slot has been replaced by null.
  EXPECT_EQ(args.First(), nullptr);
  {
    EkServiceArguments styleArgs;
    styleArgs.SetBorrowed(0, const_cast<char*>("made"));
    EXPECT_EQ(module.ServiceCommand("EkWindowsCreateStyle", &styleArgs), 1);
    ASSERT_NE(styleArgs.First(), nullptr);
    // The created style comes back in the slot without an owner. Setting it again as owned leaves
    // its deletion to `styleArgs` at the end of the block.
    styleArgs.SetOwned(0, static_cast<EkObject*>(styleArgs.First()));  // the caller's to delete
  }
  // The create request above cleared slot 0, so it is filled again for the next command.
  args.SetBorrowed(0, const_cast<char*>("C:/plugins"));
  TestModule::registerStyleCalls = 0;
  EXPECT_EQ(module.ServiceCommand("EKWINDOWSREGISTERSTYLE", &args), 0);
  // The module adds 1 for enabling and 100 for disabling, so a sum of 1 proves a single call, and
  // that it enabled the style.
  EXPECT_EQ(TestModule::registerStyleCalls, 1);
  EkServiceArguments config;
  EXPECT_EQ(module.ServiceCommand("EkWindowsConfiguration", &config), 0);
  EXPECT_EQ(config.First(), &manager);
  // `manager` is a local variable, so the global pointer to it is cleared before the test returns.
  EkSetWindowsManager(nullptr, nullptr);
  // Nothing loads a library: its calls throw, and DLLLoaded swallows that.
  EkLibrary library("plugin");
  EXPECT_EQ(EkTest::MessageOf([&] { library.GetProcAddress("EkLibraryDLLInitialize"); }),
            "Dynamic link library has not been loaded.");
  EXPECT_EQ(EkTest::MessageOf([&] { library.ServiceCommand("Answer", nullptr); }),
            "Dynamic link library has not been loaded.");
  module.DLLLoaded(library);
  EXPECT_EQ(library.module, nullptr);
}

TEST_F(ModuleTest, DataPathMigratesOnlyWindowStates) {
  std::string userdataHost;
  ASSERT_TRUE(ekos::HostPath(EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData).Utf8(), &userdataHost));
  // The old folder lies directly in the user data, the new one a level deeper under the maker's
  // name.
  const std::string oldHost = userdataHost + "/n";
  const std::string newHost = userdataHost + "/Vorlandt/n";
  const EkString expected = EkFileSystem::GetSystemPath(EkFileSystem::Folder::UserData) + "/Vorlandt/n";
  enum Setup { Rename, NewExists, MakerIsFile, Foreign };
  struct Case {
    Setup setup;
    bool oldStays;
    bool movedToNew;
  } cases[] = {
      {Rename, false, true},
      {NewExists, false, true},  // the rename fails: copied, compared, then the old tree deleted
      {MakerIsFile, true, false},
      {Foreign, true, false},  // another program's folder is left alone
  };
  for (const Case& c : cases) {
    // Each case starts from an empty user data folder, since the one before may have left either
    // tree or a file in the maker's place.
    std::filesystem::remove_all(userdataHost);
    std::filesystem::create_directories(oldHost + "/sub");
    EkTest::WriteHost(oldHost + "/main.winstate", "state");
    EkTest::WriteHost(oldHost + "/sub/dlg.winstate", "dialog");
    if (c.setup == NewExists) std::filesystem::create_directories(newHost);
    // With a file where the maker's folder belongs, the new folder cannot be made. The old tree
    // must then survive whole, and the path is still returned without an error.
    if (c.setup == MakerIsFile) EkTest::WriteHost(userdataHost + "/Vorlandt", "file");
    // One file that is not a window state is enough to stop the move of the entire tree, including
    // the `.winstate` files beside it.
    if (c.setup == Foreign) EkTest::WriteHost(oldHost + "/other.txt", "theirs");
    EXPECT_EQ(EkModule::GetDataPath("n"), expected) << c.setup;
    EXPECT_EQ(std::filesystem::exists(oldHost + "/main.winstate"), c.oldStays) << c.setup;
    EXPECT_EQ(std::filesystem::exists(newHost + "/sub/dlg.winstate"), c.movedToNew) << c.setup;
    if (c.movedToNew) {
      EXPECT_EQ(EkTest::ReadHost(newHost + "/main.winstate"), "state");
    }
    if (c.setup == Foreign) {
      EXPECT_EQ(EkTest::ReadHost(oldHost + "/other.txt"), "theirs");
      // Even when nothing is moved, the call creates the new folder, so the caller gets a path it
      // can write to.
      EXPECT_TRUE(std::filesystem::is_directory(newHost));
    }
  }
  // The name has to be a single folder name: either kind of slash, the two dot names and an empty
  // name would lead to a folder other than a direct child of the maker's.
  for (const char* bad : {"a/b", "a\\b", ".", "..", ""})
    EXPECT_EQ(EkTest::MessageOf([&] { EkModule::GetDataPath(bad); }), "Invalid data folder name.") << bad;
}

}  // namespace
