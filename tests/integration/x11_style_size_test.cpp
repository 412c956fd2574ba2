// The style configuration's Cancel after a size change on the X11 host,
// under a stand-in manager that answers late and keeps sizes within the
// limits it holds (as a floating manager does): the windows the size grew
// come back to their size, on the server as in the program, their content
// laid out for the size they have. Runs only with EK_WINDOW_HOST=x11.
#include "controls/ek_window.h"
#include "core/ek_startup.h"
#include "examples/gallery/ek_gallery_windows.h"
#include "styleconfig/ek_style_configuration.h"
#include "styleconfig/ek_styleconfig_xml.h"
#include "tests/integration/x11_fixture.h"
#include "tests/integration/x11_stand_in_manager.h"
#include "tests/support/ek_test_dialogs.h"
#include "widgets/ek_value_controls.h"
#include "widgets/ek_widgets_xml.h"

#include <memory>
#include <vector>

namespace EkTest {
namespace {

std::vector<EkStartupStep> Steps() {
  std::vector<EkStartupStep> steps = EkWidgetsStartupSteps();
  for (const EkStartupStep& step : EkStyleConfigStartupSteps()) steps.push_back(step);
  return steps;
}
EkStartupGlobals g_startup(Steps());

using Answer = DialogResponder::Answer;

class X11StyleSizeTest : public X11SkinFixture {
 protected:
  void SetUp() override {
    X11SkinFixture::SetUp();
    if (IsSkipped()) return;
    EkInstallStyleConfiguration();
  }

  // The window's size on the server.
  EkSize ServerSize(::Window x) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, x, &a);
    return {a.width, a.height};
  }

  DialogResponder responder;
};

// The gallery's launcher, a window sized by its content, grows with the X
// factor in steps; Cancel shrinks it back. The manager takes each request
// late: the answers and its retelling of the place it held come after the
// program asked for the next size.
TEST_F(X11StyleSizeTest, CancelAfterASizeChangeFitsTheContentToItsWindow) {
  StandInManager manager(display_, 0, 0);
  manager.KeepLimits();
  for (int start = 0; start < 20; ++start) {
    SCOPED_TRACE(start);
    std::unique_ptr<EkControl> shownLauncher = EkGalleryMakeLauncher();
    EkControl& launcher = *shownLauncher;
    launcher.Show(nullptr);
    ::Window x = 0;
    ASSERT_TRUE(PumpUntil([&] {
      manager.Serve();
      return (x = FindByTitle("Gallery")) != 0 && Viewable(x);
    }));
    const EkSize before = launcher.GetEffectiveSize();
    EkSize grown;
    {
      EkTexturedStyleConfiguration window(&launcher, style);
      Answer cancel = Answer::Key(Answer::Escape);
      cancel.first = [&](EkControl* shown) {
        auto* configuration = dynamic_cast<EkTexturedStyleConfiguration*>(shown);
        ASSERT_NE(configuration, nullptr);
        manager.Serve();
        for (const double factor : {1.1, 1.2, 1.3}) {
          configuration->resizeX.Set(factor);
          configuration->resizeXTracker->PostChanged();
          configuration->resizeY.Set(factor);
          configuration->resizeYTracker->PostChanged();
          Drain();
          if (factor < 1.2) manager.Serve();  // the later steps are answered after Cancel
        }
        grown = launcher.GetEffectiveSize();
      };
      responder.ExpectId("EkBaseStyleConfiguration", cancel);
      EXPECT_EQ(window.ShowModal(&launcher), EkModalValue::Cancel);
      window.DestroyWindowTree();
    }
    EXPECT_GT(grown.width, before.width);
    EXPECT_GT(grown.height, before.height);
    EkSize server{};
    const bool fits = PumpUntil([&] {
      manager.Serve();
      server = ServerSize(x);
      const EkSize content = launcher.GetEffectiveSize();
      ekos::RECT r{};
      ekos::GetWindowRect(Hwnd(&launcher), &r);
      return server == before && content == before && r.right - r.left == before.width &&
             r.bottom - r.top == before.height;
    });
    EXPECT_TRUE(fits) << "on the server " << server.width << "x" << server.height << ", laid out "
                      << launcher.GetEffectiveSize().width << "x" << launcher.GetEffectiveSize().height << ", before "
                      << before.width << "x" << before.height;
    // Nothing the manager still tells moves it off again.
    manager.Serve();
    EXPECT_TRUE(PingAnswered(x));
    EXPECT_EQ(launcher.GetEffectiveSize(), before);
    EXPECT_EQ(ServerSize(x), before);
    launcher.DestroyWindowTree();
    Drain();
    if (!fits) break;
  }
}

}  // namespace
}  // namespace EkTest
