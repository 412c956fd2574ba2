// Which problem the definition check reports when a definition holds several:
// the first of the earliest step of the check's order (ek_definition_check.h),
// wherever it stands in the document, and of one step the first as that step
// meets them.
#include "core/ek_exception.h"
#include "installer/definition/ek_definition_check.h"
#include "installer/definition/ek_definition_model.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Line 1 is the root; each further line of body is one more.
struct Case {
  const char* what;
  const char* body;
  int32_t line;         // the element reported
  const char* problem;  // the start of its problem
};

TEST(DefinitionOrder, TheEarliestStepWinsThenItsOwnOrder) {
  const Case cases[] = {
      {"an unknown attribute late beats a missing destination early",
       "<files name=\"A\"><file name=\"a\" op=\"create\"/></files>\n"
       "<files name=\"B\" destination=\"{programfiles}/B\" colour=\"red\"><file name=\"b\" op=\"create\"/></files>",
       3, "the attribute \"colour\" of <files> is unknown."},
      {"a group's missing attributes: each folder before what it holds, the last first",
       "<files name=\"A\" destination=\"{programfiles}/A\">\n"
       "<file op=\"create\"/>\n"
       "<dir name=\"d\" op=\"create\">\n"
       "<file op=\"create\"/>\n"
       "</dir>\n"
       "<dir op=\"create\"><file name=\"x\" op=\"create\"/></dir>\n"
       "</files>",
       7, "<dir> needs the attribute \"name\"."},
      {"a file listed twice beats a mode before it",
       "<files name=\"A\" destination=\"{programfiles}/A\">\n"
       "<file name=\"a\" op=\"create\" mode=\"999\"/>\n"
       "<dir name=\"d\" op=\"create\"><file name=\"x\" op=\"create\"/></dir>\n"
       "<file name=\"d/x\" op=\"create\"/>\n"
       "</files>",
       5, "the file \"d/x\" is listed twice in one group."},
      {"what the model does not read is checked too",
       "<files name=\"A\" destination=\"{programfiles}/A\"><file name=\"a\" op=\"create\"/></files>\n"
       "<updateinformation><file name=\"x\" mode=\"9\"/></updateinformation>",
       3, "the mode \"9\" is no file mode"},
      {"a path beats a shortcut's name before it",
       "<shortcut name=\"a/b\" destination=\"{programfiles}/A/a\"/>\n"
       "<files name=\"A\" destination=\"{nowhere}/A\"><file name=\"a\" op=\"create\"/></files>",
       3, "the path \"{nowhere}/A\" names the unknown macro {nowhere}"},
      {"the last step: a group that installs nothing",
       "<files name=\"A\" destination=\"{programfiles}/A\"><file name=\"a\" op=\"create\"/></files>\n"
       "<files name=\"B\" destination=\"{programfiles}/B\"/>",
       3, "the group \"B\" holds no <file> or <dir>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = std::string("<install name=\"Tool\">\n") + c.body + "\n</install>\n";
    EkMemoryStream m;
    m.Write(text.data(), static_cast<int32_t>(text.size()));
    m.Seek(0, EkSeekBegin);
    EkXmlItem root;
    EkXmlLines lines;
    ASSERT_TRUE(root.Parse(m, &lines));
    int32_t line = 0;
    std::string problem;
    const EkDefinition::DefinitionFailure fail = [&](const EkXmlItem& item, const EkString& what) {
      line = lines.at(&item);
      problem = what.Utf8();
      throw EkException(what);
    };
    EXPECT_THROW(EkDefinition::CheckDefinition(root, fail), EkException);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(problem.rfind(c.problem, 0), 0u) << problem;
    // The model's reading reports the same.
    line = 0;
    EXPECT_THROW(EkDefinition::ReadDefinition(root, fail), EkException);
    EXPECT_EQ(line, c.line);
  }
}

}  // namespace
