// Cursors made from 32-bit images, read back from the host.
#include "platform/ek_cursor.h"

#include "core/ek_exception.h"
#include "platform/ek_bitmap.h"
#include "tests/common/ek_test_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A 3 x 2 image around the threshold 128.
EkCursor* MakeCursor() {
  auto* cursor = new EkCursor;
  cursor->image = new EkBitmap(3, 2, false);
  EkColor* p = cursor->image->Pixels();
  p[0] = EkColor{10, 20, 30, 128};  // at the threshold: opaque
  p[1] = EkColor{40, 50, 60, 127};  // one below: transparent
  p[2] = EkColor{70, 80, 90, 0};
  p[3] = EkColor{1, 2, 3, 255};
  p[4] = EkColor{4, 5, 6, 200};
  p[5] = EkColor{7, 8, 9, 129};
  // Zero-based, so (2, 1) is the last pixel of the 3 x 2 image. Its two different values would
  // show a swap of x and y.
  cursor->hotSpotX = 2;
  cursor->hotSpotY = 1;
  cursor->alphaThreshold = 128;
  return cursor;
}

TEST(Cursor, MaskAndColoursFollowTheThreshold) {
  std::unique_ptr<EkCursor> cursor(MakeCursor());
  EkWin32Cursor::Show(*cursor);
  void* shown = ekos::GetCursor();
  ASSERT_NE(shown, nullptr);
  ekos::CursorImage image;
  ASSERT_TRUE(ekos::GetCursorImage(shown, &image));
  EXPECT_FALSE(image.isIcon);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.hotX, 2);
  EXPECT_EQ(image.hotY, 1);
  std::vector<uint32_t> rgb, alpha;
  for (uint32_t v : image.pixels) {
    // The test compares only the mask, so every non-zero alpha counts as 1. Masked-out pixels get
    // colour 0, which keeps the colour stored there out of the comparison.
    alpha.push_back(v >> 24 == 0 ? 0 : 1);
    rgb.push_back(v >> 24 == 0 ? 0 : v & 0xFFFFFF);
  }
  EXPECT_EQ(alpha, (std::vector<uint32_t>{1, 0, 0, 1, 1, 1}));
  // EkColor lists blue first: {10, 20, 30} has red 30 and blue 10 and reads back as 0x1E140A.
  EXPECT_EQ(rgb, (std::vector<uint32_t>{0x1E140A, 0, 0, 0x030201, 0x060504, 0x090807}));
  ekos::SetCursor(nullptr);
}

TEST(Cursor, MadeOnceAndReleased) {
  std::unique_ptr<EkCursor> cursor(MakeCursor());
  // Counted after MakeCursor, so that only what Show creates can change the number.
  const int64_t before = ekos::GdiObjectCount();
  EkWin32Cursor::Show(*cursor);
  void* first = ekos::GetCursor();
  EkWin32Cursor::Show(*cursor);
  EXPECT_EQ(ekos::GetCursor(), first);
  EXPECT_EQ(ekos::GdiObjectCount(), before + 1);  // one cursor, no bitmap or context left
  EXPECT_EQ(&EkWin32Cursor::Attached(*cursor), &EkWin32Cursor::Attached(*cursor));

  // Drops the image and the system cursor together. From here on the handle in first is dead and
  // serves only to ask the host whether it still knows it.
  cursor->ReleaseAll();
  EXPECT_EQ(cursor->image, nullptr);
  EXPECT_EQ(ekos::GdiObjectCount(), before);
  ekos::CursorImage image;
  EXPECT_FALSE(ekos::GetCursorImage(first, &image));

  // The cursor has no image now, and Show reports that with the same text as a failed system call.
  EXPECT_EQ(EkTest::MessageOf([&] { EkWin32Cursor::Show(*cursor); }), "Could not create system cursor.");
  // Refuses only the call that makes the cursor. Whatever Show created on the way must still be
  // freed, which the count below checks.
  ekos::SetGdiCallHook([](const ekos::GdiCall& c) { return c.name != "CreateIconIndirect"; });
  std::unique_ptr<EkCursor> refused(MakeCursor());
  EXPECT_EQ(EkTest::MessageOf([&] { EkWin32Cursor::Show(*refused); }), "Could not create system cursor.");
  ekos::SetGdiCallHook(nullptr);
  EXPECT_EQ(EkSmallMapFind(refused->attachments, EkWin32Cursor::kTag), nullptr);  // nothing attached
  EXPECT_EQ(ekos::GdiObjectCount(), before);
  ekos::SetCursor(nullptr);
}

}  // namespace
