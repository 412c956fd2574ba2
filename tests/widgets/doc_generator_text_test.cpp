// The documentation generator's texts: help texts as HTML (only the help
// tags and b, i, u stay mark-up) and ids as picture file names.
#include "widgets/dialogs/ek_doc_generator.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DocGeneratorText, HelpTextsKeepOnlyTheirOwnTags) {
  struct Case {
    const char* text;
    const char* html;
  } cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"Tom & \"Jerry\" 'x'", "Tom &amp; &quot;Jerry&quot; &#39;x&#39;"},
      {"<name>N</name> <control>c</control>", "<span class=\"name\">N</span> <span class=\"control\">c</span>"},
      {"<b>b</b><i>i</i><u>u</u>", "<b>b</b><i>i</i><u>u</u>"},
      {"<b onclick=x>b</b>", "&lt;b onclick=x&gt;b</b>"},
      {"<p>para</p><l2>h</l2>", "<br />para<br /><h1>h</h1>"},
      {"<name x>y</name >", "&lt;name x&gt;y&lt;/name &gt;"},
      {"&lt;b&gt;", "&amp;lt;b&amp;gt;"},
  };
  // Each tag is judged by itself, by its exact text: <b onclick=x> is escaped while the </b> after
  // it stays. An ampersand is escaped even in front of lt;, so entities already in the text show
  // up literally.
  for (const Case& c : cases) EXPECT_EQ(EkHelpTextToHtml(c.text), c.html) << c.text;
}

TEST(DocGeneratorText, IdPathsBecomeNamesInsideTheFolder) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"app_panel-2", "app_panel-2"}, {"....x", "____x"},      {"a\"><script>", "a___script_"}, {"", "_"},
      {"caf\xc3\xa9", "caf_"},        {"a b\\c:d", "a_b_c_d"},
  };
  // Replaces whole characters, not bytes: the two bytes of the accented letter become one
  // underscore. Dots go too, so no name can climb to a parent folder, and an empty path still
  // gives a usable name.
  for (const Case& c : cases) EXPECT_EQ(EkPictureBaseName(c.path), c.name) << c.path;
}

}  // namespace
