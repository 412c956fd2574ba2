// The engine's window interfaces over the standard dialogs: the progress
// window gets the engine's calls in its own argument order and goes with the
// engine's object.
#include "controls/ek_control_content.h"
#include "setup/ek_setup_dialogs.h"
#include "tests/integration/wired_fixture.h"
#include "tests/setup/setup_globals.h"
#include "widgets/dialogs/ek_progress_window.h"
#include "widgets/ek_progress.h"

#include <gtest/gtest.h>

namespace {

class SetupDialogsTest : public EkTest::WiredFixture {
 protected:
  void SetUp() override {
    EkTest::SetupGlobals();
    WiredFixture::SetUp();
  }
};

TEST_F(SetupDialogsTest, ProgressCallsReachTheWindowInItsOrder) {
  EkSetupProgressWindows factory;
  std::unique_ptr<EkProgressUi> ui = factory.OpenProgress("TINY downloader", "Connecting the download server...");
  auto* window = dynamic_cast<EkProgressWindow*>(windows->WindowAt(windows->WindowCount() - 1));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetCaption().Utf8(), "TINY downloader");
  EXPECT_TRUE(window->GetFlag(EkControlFlag::visible));
  ui->SetRange(0, 0, 400);
  ui->SetPosition(0, 100);
  EXPECT_EQ(window->bars[0]->maximum, 400);
  EXPECT_EQ(window->positions[0], 100);
  ui->SetLineText(0, "Downloading files...");
  EXPECT_FALSE(ui->CancelPressed());
  ui->SetCustomStatistics("Speed: 1 KB/s");
  ui->ResetStatistics();
  const ekos::Handle native = Hwnd(window);
  ui.reset();
  EXPECT_FALSE(ekos::IsWindow(native)) << "the window goes with the engine's object";
}

}  // namespace
