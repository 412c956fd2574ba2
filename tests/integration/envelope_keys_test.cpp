// The envelope editor on the window host with the built-in skin, played with
// keys: Ctrl+A selects every point whether its four key events are handled
// at once or 200 ms apart (the key events carry the Ctrl of their moment),
// and whether A or Ctrl is let go first. The X11 twin types it through XTest
// (x11_envelope_editor_test.cpp).
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_graph_editor.h"
#include "tests/support/ek_test_skin_windows.h"

#include <utility>
#include <vector>

namespace EkTest {
namespace {

class EnvelopeKeysTest : public SkinWindowsTest {};

TEST_F(EnvelopeKeysTest, CtrlASelectsEveryPointAtAnyPace) {
  EkEnvelope envelope;
  for (auto [x, y] : {std::pair{0.1, 0.2}, {0.5, 0.5}, {0.9, 0.3}}) {
    auto* p = new EkEnvelopePoint;
    p->x = x;
    p->y = y;
    envelope.Points.Add(p);
  }
  EkEnvelopeEditor window("envelope", "envelope", &envelope);
  window.SetFlag(EkControlFlag::autoSaveState, false);
  Show(&window);
  window.ActivateWindow();
  window.graphEditor->SetFocus();
  Drain();
  ekos::script::UseVirtualClock(true);
  using Step = std::pair<uint32_t, bool>;  // key, down
  const std::vector<Step> aFirst{{ekos::VK_CONTROL, true}, {'A', true}, {'A', false}, {ekos::VK_CONTROL, false}};
  const std::vector<Step> ctrlFirst{{ekos::VK_CONTROL, true}, {'A', true}, {ekos::VK_CONTROL, false}, {'A', false}};
  for (auto [order, delayMs] : {std::pair{&aFirst, 0u}, {&aFirst, 200u}, {&ctrlFirst, 0u}, {&ctrlFirst, 200u}}) {
    SCOPED_TRACE(testing::Message() << (order == &aFirst ? "A" : "Ctrl") << " let go first, " << delayMs
                                    << " ms apart");
    envelope.DeselectAll();
    for (auto [vk, down] : *order) {
      if (down)
        ekos::script::KeyDown(vk);
      else
        ekos::script::KeyUp(vk);
      if (delayMs == 0) continue;
      ekos::script::Advance(delayMs);
      Drain();
    }
    Drain();
    EXPECT_EQ(envelope.CountSelected(), 3);
  }
  window.DestroyWindowTree();
}

}  // namespace
}  // namespace EkTest
