// The wizard on the X11 host with real input: shown as the program shows it,
// with the display's pointer off it.
#pragma once

#include "tests/integration/x11_fixture.h"
#include "tests/setup/setup_wizard_fixture.h"

#include <X11/extensions/XTest.h>
#include <gtest/gtest.h>

namespace EkTest {

template <class Fixture>
class WizardX11On : public Fixture {
 protected:
  // Builds a wizard of one info page and shows it as the program does (a
  // dialog, which Escape asks to close), the pointer at (0, 0) off it; pumps
  // until it is viewable, its X window in *x. Call in ASSERT_NO_FATAL_FAILURE.
  void ShowOffThePointer(::Window* x) {
    this->Build(Definition("<onstart>" + Info("Hello") + "</onstart>" + kSuccess));
    XTestFakeMotionEvent(this->display_, -1, 0, 0, 0);
    XSync(this->display_, False);
    this->wizard->Show(nullptr);
    this->Drain();
    ASSERT_TRUE(this->PumpUntilShown("Foo installer", x));
  }
};

}  // namespace EkTest
