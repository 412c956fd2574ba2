// Which link texts a "file" element may carry (EkDefinition::LinkStaysInGroup
// and LinkStepsUp): relative, inside the group's folder, steps up only first.
#include "installer/definition/ek_definition_check.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LinkRule, StepsUpOnlyFirstAndNeverAboveTheGroup) {
  const std::string text =
      "<install><files destination=\"{main}\"><dir name=\"a\"><dir name=\"b\"><file name=\"l\"/></dir></dir></files>"
      "</install>";
  EkMemoryStream m;
  m.Write(text.data(), static_cast<int32_t>(text.size()));
  m.Seek(0, EkSeekBegin);
  EkXmlItem root(nullptr, "install", EkString());
  root.Parse(m);
  // Goes down through the files group and the folders a and b to the file l. It lies two folders
  // deep, so two steps up reach the group's folder and a third would leave it.
  const EkXmlItem* file = root.SubItems()[0]->SubItems()[0]->SubItems()[0]->SubItems()[0];
  ASSERT_EQ(file->GetAttribute("name"), EkString("l"));
  struct Case {
    const char* link;
    bool stays;
    int32_t up;  // LinkStepsUp
  } cases[] = {
      {"x", true, 0},         {"./x/y", true, 0},       {"..", true, 1},          {"../..", true, 2},
      {"./../../x", true, 2}, {"../../..", false, 3},   {"/etc", false, 0},       {"", false, 0},
      {"x/..", false, -1},    {"s/s/../..", false, -1}, {"../x/../y", false, -1}, {"..\\x", false, 0},
  };
  // LinkStepsUp counts the leading ".." parts, passing over ".", and gives -1 once a ".." follows
  // a name. A count of 0 alone does not make a link acceptable: "/etc", the empty text and one
  // with a backslash also give 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(EkDefinition::LinkStaysInGroup(*file, EkString(c.link)), c.stays);
    EXPECT_EQ(EkDefinition::LinkStepsUp(EkString(c.link)), c.up);
  }
}

}  // namespace
