// Window sizes on the real window layer, on whichever host runs the suite: the
// size a window's XML asks for reaches the native window, a window fits the
// work area of its monitor, a wrapped label in a strip is measured across the
// window, and a size the host gives reaches OnResize.
#include "controls/ek_layout.h"
#include "tests/integration/wired_fixture.h"
#include "tests/values/value_test_util.h"

#include <string>
#include <vector>

namespace EkTest {
namespace {

// Wrapped text in short: the other length is area / length.
class AreaControl : public EkControl {
 public:
  AreaControl(EkControl* parent, int32_t area) : EkControl(parent, "label"), area_(area) {
    SetFlag(EkControlFlag::plastic, true);
  }
  int32_t ComputePlasticSize(int32_t, int32_t length) override { return length > 0 ? area_ / length : area_; }

 private:
  int32_t area_;
};

class WindowSizingTest : public WiredFixture {
 protected:
  void SetUp() override {
    WiredFixture::SetUp();
    if (ekos::script::IsHeadless()) {
      // 1024 x 768 with a panel of 24 px along the top.
      ekos::script::SetMonitors({{{0, 0, 1024, 768}, {0, 24, 1024, 768}, true}});
    }
  }

  // A window from XML with a stretching client control.
  std::unique_ptr<SizedWindow> Load(const std::string& xml) {
    auto w = std::make_unique<SizedWindow>();
    auto doc = values_test::ParseXml(xml);
    w->LoadFromXml(*doc);
    client = new Stretchy(w.get(), "client");
    client->minimalSize = {40, 30};
    w->SetClientControl(client);
    return w;
  }

  EkSize NativeSize(EkControl* w) {
    const EkRect r = system->GetSystemWindowRect(w);
    return {r.right - r.left + 1, r.bottom - r.top + 1};
  }

  // The native window, the tree's size and its layout agree.
  void ExpectAgreement(EkControl* w, EkSize size) {
    EXPECT_EQ(NativeSize(w), size);
    EXPECT_EQ(w->GetEffectiveSize(), size);
    EXPECT_EQ(w->visibleRect, (EkRect{0, 0, size.width - 1, size.height - 1}));
    // The client control fills the window's client rectangle.
    EXPECT_EQ(client->posx + client->sizex, size.width);
    EXPECT_EQ(client->posy + client->sizey, size.height);
  }

  Stretchy* client = nullptr;
};

TEST_F(WindowSizingTest, AWindowShowsAtTheSizeItAskedRaisedToItsMinimumAndWithinTheWorkArea) {
  const EkRect work = system->GetWorkArea(nullptr);
  const int32_t workW = work.right - work.left + 1, workH = work.bottom - work.top + 1;
  struct Case {
    const char* xml;
    EkSize shown;
  };
  const Case cases[] = {
      {R"(<window sizex="800" sizey="600" minclientsizex="200" minclientsizey="100"/>)", {800, 600}},
      {R"(<window sizex="50" sizey="40" minclientsizex="200" minclientsizey="100"/>)", {200, 100}},
      {R"(<window sizex="2000" sizey="2000" minclientsizex="200" minclientsizey="100"/>)", {workW, workH}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    auto w = Load(c.xml);
    w->ShowWindowTree();
    ASSERT_TRUE(PumpUntil([&] { return NativeSize(w.get()) == c.shown; })) << NativeSize(w.get()).width;
    ExpectAgreement(w.get(), c.shown);
    const EkRect r = system->GetSystemWindowRect(w.get());
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    // What a window manager is told: the minimum, and no maximum while it stretches.
    ekos::SIZE minimal, maximal;
    ASSERT_TRUE(ekos::GetWindowSizeLimits(Hwnd(w.get()), &minimal, &maximal));
    EXPECT_EQ((EkSize{minimal.cx, minimal.cy}), w->minimalSize);
    EXPECT_EQ((EkSize{maximal.cx, maximal.cy}), (EkSize{INT32_MAX, INT32_MAX}));
  }
}

TEST_F(WindowSizingTest, AWrappedLabelInAStripIsMeasuredAcrossTheWindow) {
  auto w = Load(R"(<window sizex="800" sizey="600"/>)");
  auto* strip = new EkLayoutTop(w.get());
  // 80,000 px of text: 100 rows across 800, one column tall at no width.
  strip->Add(new AreaControl(w.get(), 80000));
  w->ShowWindowTree();
  ASSERT_TRUE(PumpUntil([&] { return NativeSize(w.get()) == EkSize{800, 600}; })) << NativeSize(w.get()).height;
  EXPECT_LT(w->minimalSize.height, 200);
  ExpectAgreement(w.get(), {800, 600});

  // Text that is taller than the work area even across the window: the window
  // still fits in the work area.
  auto tall = Load(R"(<window sizex="800" sizey="600"/>)");
  auto* tallStrip = new EkLayoutTop(tall.get());
  tallStrip->Add(new AreaControl(tall.get(), 800 * 5000));
  tall->ShowWindowTree();
  const EkRect work = system->GetWorkArea(nullptr);
  const EkSize fits{800, work.bottom - work.top + 1};
  ASSERT_TRUE(PumpUntil([&] { return NativeSize(tall.get()) == fits; })) << NativeSize(tall.get()).height;
  const EkRect r = system->GetSystemWindowRect(tall.get());
  EXPECT_GE(r.top, work.top);
  EXPECT_LE(r.bottom, work.bottom);
  EXPECT_EQ(tall->GetEffectiveSize(), fits);
}

TEST_F(WindowSizingTest, ASizeTheHostGivesReachesOnResizeOnceAndTheLayout) {
  auto w = Load(R"(<window sizex="400" sizey="300" minclientsizex="200" minclientsizey="100"/>)");
  w->ShowWindowTree();
  ASSERT_TRUE(PumpUntil([&] { return NativeSize(w.get()) == EkSize{400, 300}; }));
  w->resizes.clear();
  // As a window manager or the user would: the native window changes first.
  ekos::SetWindowPos(Hwnd(w.get()), nullptr, 0, 0, 500, 350,
                     ekos::SWP_NOMOVE | ekos::SWP_NOZORDER | ekos::SWP_NOACTIVATE);
  ASSERT_TRUE(PumpUntil([&] { return w->GetEffectiveSize() == EkSize{500, 350}; }));
  ASSERT_EQ(w->resizes.size(), 1u);
  EXPECT_EQ(w->resizes[0], (EkSize{500, 350}));
  ExpectAgreement(w.get(), {500, 350});
}

}  // namespace
}  // namespace EkTest
