// The envelope editor on the window host with the built-in skin, played with
// keys: Ctrl+A selects every point whether its four key events are handled
// at once or 200 ms apart (the key events carry the Ctrl of their moment).
// The X11 twin types it through XTest (x11_envelope_editor_test.cpp).
#include "editors/ek_envelope.h"
#include "editors/ek_envelope_editor.h"
#include "editors/ek_graph_editor.h"
#include "tests/support/ek_test_skin_windows.h"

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
  for (uint32_t delayMs : {0u, 200u}) {
    SCOPED_TRACE(testing::Message() << delayMs << " ms apart");
    envelope.DeselectAll();
    for (auto [vk, down] : {std::pair{ekos::VK_CONTROL, true}, {uint32_t{'A'}, true}, {uint32_t{'A'}, false},
                            {ekos::VK_CONTROL, false}}) {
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
