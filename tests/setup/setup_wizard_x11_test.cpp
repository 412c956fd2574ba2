// The wizard on the X11 host: it maps under its title, and a close request
// from the window manager (a second X client here) asks the exit question
// instead of closing. Runs only with EK_WINDOW_HOST=x11.
#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace EkTest;

class SetupWizardX11Test : public X11FixtureOn<SetupWizardFixture> {};

TEST_F(SetupWizardX11Test, CloseRequestAsksTheExitQuestion) {
  Build(Definition("<onstart>" + Info("Hello") + "</onstart>" + kSuccess));
  Show();
  ::Window x = 0;
  ASSERT_TRUE(PumpUntil([&] { return (x = FindByTitle("Foo installer")) != 0 && Viewable(x); }));
  responder->ExpectTitle(kQuestion, kNo);
  SendClose(x);
  ASSERT_TRUE(PumpUntil([&] { return responder->Pending() == 0; }));
  EXPECT_EQ(responder->Infos(), std::vector<std::string>{"Are you sure you want to exit the installation."});
  EXPECT_EQ(Current(), "onstart");
  EXPECT_TRUE(PumpUntil([&] { return Viewable(x); })) << "the window stays";
}

}  // namespace
