// A windows manager made without a style asks its module for the "Default"
// style, which here is a textured style loading the module's built-in skin:
// a test skin in the module's resources, or the built-in skin compiled into
// this program by ek_builtin_resources, found without looking for a file.
#include "core/ek_file_system.h"
#include "platform/ek_module.h"
#include "raster/ek_renderer.h"
#include "streams/ek_resource_library.h"
#include "streams/ek_streams_startup.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_test_files.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/support/ek_test_skin_builder.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

namespace {

// Both tests run one path: a manager created with a null style calls CreateStyle on its module,
// and the resulting style fills its colours and images from the module's resources. The first test
// writes those resources by hand into a module on the stack; the second lets the startup step and
// module initialisation supply them. In both, resources must be in place before CreateInstance,
// and the manager is destroyed while its module still exists.
class TexturedModule : public EkWindowsModule {
 public:
  int32_t Run() override { return 0; }
  EkObject* CreateStyle(const EkString& styleName) override {
    return styleName == "Default" ? new EkTexturedStyle : nullptr;
  }
};

class TexturedDefaultStyle : public EkTest::WindowHostTest {};

TEST_F(TexturedDefaultStyle, WindowsManagerLoadsTheBuiltInSkin) {
  TexturedModule module;
  EkTest::EkTestSkinBuilder skin;
  // The digit in the key is the array index: maincolor2 is read back below as mainColors[2].
  skin.Set("", "maincolor2", "11223344");
  EkTest::EkTestLibraryWriter builtIn;
  builtIn.Add("ekstyle", skin.Bytes(), true);
  builtIn.LoadInto(module.resources);

  EkWindows::CreateInstance(&module, nullptr);
  EkWindows* windows = EkWindows::Instance();
  ASSERT_NE(windows, nullptr);
  auto* style = dynamic_cast<EkTexturedStyle*>(windows->GetDefaultStyle());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->windows, windows);
  EXPECT_EQ(EkColor::ToHexText(style->mainColors[2]), "11223344");
  EXPECT_EQ(style->button.image.states[0].loaded, 1);
  auto* renderer = dynamic_cast<EkRendererWithOwner*>(style->GetRenderer(nullptr));
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetOwner(), windows);
  EkWindows::DestroyInstance(&module);
}

TEST_F(TexturedDefaultStyle, CompiledInSkinNeedsNoFile) {
  EkTest::TempSysroot sysroot;
  // A decoy with unusable content in the current directory; a style that read it could not pass
  // the colour and icon checks below.
  EkTest::WriteHost(sysroot.Host("work/ekstyle.ekrf"), "not a library");
  const EkString previous = EkFileSystem::CurrentDirectory();
  EkFileSystem::SetCurrentDirectory("C:/work");

  EkBuiltinResourcesStartupStep().start();
  ASSERT_NE(EkGlobalResources().data, nullptr);
  EkSetModuleFactory([]() -> EkModule* { return new TexturedModule; });
  EkCreateModuleInstance();
  // The cast holds because the factory set just above makes a TexturedModule.
  auto* module = static_cast<TexturedModule*>(EkCurrentModule());
  module->Initialize();
  ASSERT_TRUE(module->resources.Has("ekstyle"));
  EXPECT_EQ(module->resources.Find("ekstyle").compressed, 1);

  EkWindows::CreateInstance(module, nullptr);
  auto* style = dynamic_cast<EkTexturedStyle*>(EkWindows::Instance()->GetDefaultStyle());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(EkColor::ToHexText(style->mainColors[3]), "3D7BD9FF");
  EXPECT_EQ(style->icons[0].width, 16);
  EXPECT_EQ(style->button.image.states[0].loaded, 1);
  EkWindows::DestroyInstance(module);
  DeleteModuleInstance();
  // The factory and current directory are process-wide, so both are put back for tests that run
  // later.
  EkSetModuleFactory(nullptr);
  EkFileSystem::SetCurrentDirectory(previous);
}

}  // namespace
