// The program's built-in resources (compiled in by ek_builtin_resources) carry
// the skin: a windows manager made through the module gets a textured default
// style with it and never looks for a skin file.
#include "core/ek_file_system.h"
#include "platform/ek_module.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_streams_startup.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_window_host.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a whole program: the test installs it through the module factory, initializes it,
// and then lets the windows manager obtain its default style from CreateStyle, which knows only
// the name "Default" and gives null for others.
class SkinnedProgram : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
  EkObject* CreateStyle(const EkString& styleName) override {
    return styleName == "Default" ? new EkTexturedStyle : nullptr;
  }
};

class BuiltinSkinProgram : public EkTest::WindowHostTest {};

TEST_F(BuiltinSkinProgram, WindowsManagerTakesTheCompiledInSkin) {
  EkTest::TempSysroot sysroot;
  // A decoy in the directory made current below: it bears the skin resource's name but holds plain
  // text, so reading it could not yield the colour, icon and button image checked at the end.
  EkTest::WriteHost(sysroot.Host("work/ekstyle.ekrf"), "not a library");
  const EkString previous = EkFileSystem::CurrentDirectory();
  EkFileSystem::SetCurrentDirectory("C:/work");

  EkBuiltinResourcesStartupStep().start();
  ASSERT_NE(EkGlobalResources().data, nullptr);
  EkSetModuleFactory([]() -> EkModule* { return new SkinnedProgram; });
  EkCreateModuleInstance();
  // The cast holds because the factory set above makes nothing but SkinnedProgram.
  auto* module = static_cast<SkinnedProgram*>(EkCurrentModule());
  module->Initialize();
  ASSERT_TRUE(module->resources.Has("ekstyle"));
  EXPECT_EQ(module->resources.Find("ekstyle").compressed, 1);

  // No style is passed, so the default style checked next has to come from the module.
  EkWindows::CreateInstance(module, nullptr);
  auto* style = dynamic_cast<EkTexturedStyle*>(EkWindows::Instance()->GetDefaultStyle());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(EkColor::ToHexText(style->mainColors[3]), "3D7BD9FF");
  EXPECT_EQ(style->icons[0].width, 16);
  EXPECT_EQ(style->button.image.states[0].loaded, 1);
  // The manager was created with the module, so it goes first; clearing the factory and restoring
  // the directory keep later tests in this process unaffected.
  EkWindows::DestroyInstance(module);
  DeleteModuleInstance();
  EkSetModuleFactory(nullptr);
  EkFileSystem::SetCurrentDirectory(previous);
}

}  // namespace
