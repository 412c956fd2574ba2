// The gallery's sample content as the framework reads it.
#include "controls/ek_stml.h"
#include "examples/gallery/ek_gallery_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The Viewer's text parses into one left-aligned paragraph a line: a tag the
// parser does not know would run the lines together ("windowIt") into one
// justified paragraph.
TEST(GallerySamples, ViewerTextIsOneParagraphALine) {
  EkSTML text;
  text.Parse(EkString::FromUtf8(EkGalleryViewerText()));
  std::vector<std::string> lines;
  for (int32_t i = 0; i < text.items.Count(); ++i) {
    auto* paragraph = dynamic_cast<EkSTMLParagraph*>(text.items[i]);
    ASSERT_NE(paragraph, nullptr) << "item " << i;
    EXPECT_EQ(paragraph->flags & EkSTMLParagraph::AlignMask, 0) << "item " << i;
    std::string line;
    for (int32_t r = 0; r < paragraph->runs.Count(); ++r) line += paragraph->runs[r]->text.Utf8();
    lines.push_back(line);
  }
  const std::vector<std::string> expected{"The viewer window",
                                          "It shows rich text in a scrolling viewer.",
                                          "Sample text: one, two, three.",
                                          "Four.",
                                          "Five.",
                                          "Six.",
                                          "Seven.",
                                          "Eight.",
                                          "Nine.",
                                          "Ten.",
                                          "Eleven.",
                                          "Twelve."};
  EXPECT_EQ(lines, expected);
}
