// A windows manager made without a style asks its module for the "Default"
// style, which here is a textured style loading the module's built-in skin.
#include "platform/ek_module.h"
#include "raster/ek_renderer.h"
#include "streams/ek_memory_stream.h"
#include "styles/ek_textured_style.h"
#include "tests/common/ek_test_window_host.h"
#include "tests/support/ek_test_skin_builder.h"
#include "window/ek_windows.h"

#include <gtest/gtest.h>

namespace {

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
  skin.Set("", "maincolor2", "11223344");
  EkTest::EkTestLibraryWriter builtIn;
  builtIn.Add("ekstyle", skin.Bytes(), true);
  EkMemoryStream blob;
  builtIn.Write(blob);
  blob.Seek(0, EkSeekBegin);
  module.resources.Load(blob);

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

}  // namespace
