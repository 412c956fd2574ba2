// EkRefreshWindows: which windows of the host's list a changed style reaches.
#include "controls/ek_control.h"
#include "controls/ek_window.h"
#include "tests/support/ek_test_place.h"
#include "tests/support/ek_test_style.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RefreshWindows, ReachesTheWindowsOfTheStyleOnly) {
  EkTest::EkTestControlHost host;
  EkTest::EkTestStyle other;
  auto plain = EkTest::MakeTestWindow("plain", 40, 20);
  auto own = EkTest::MakeTestWindow("own", 40, 20);
  own->SetStyle(&other);
  // Sets the flag on both windows. A refresh clears it, so a cleared flag afterwards tells that
  // the window was reached.
  auto mark = [&] {
    for (EkWindow* w : {plain.get(), own.get()}) w->SetFlag(EkControlFlag::minimalSizesDetected, true);
  };
  struct Case {
    EkStyle* style;
    bool plainRefreshed, ownRefreshed;
  } cases[] = {
      {nullptr, true, false},  // null: the default style
      {&host.style, true, false},
      {&other, false, true},
  };
  for (const Case& c : cases) {
    // Both flags must be set again before each case; otherwise a window refreshed in an earlier
    // case would still look refreshed, for instance plain in the last case, where just own may be
    // reached.
    mark();
    EkRefreshWindows(c.style);
    EXPECT_EQ(!plain->GetFlag(EkControlFlag::minimalSizesDetected), c.plainRefreshed);
    EXPECT_EQ(!own->GetFlag(EkControlFlag::minimalSizesDetected), c.ownRefreshed);
  }
}

}  // namespace
