// The editors' control-tree elements.
#include "editors/ek_editors_xml.h"
#include "editors/ek_graph_editor.h"

#include "controls/ek_xml_loader.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/ek_zoomer.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <vector>

namespace {

std::vector<EkStartupStep> ProgramSteps() {
  std::vector<EkStartupStep> steps = EkWidgetsStartupSteps();
  for (const EkStartupStep& step : EkEditorsStartupSteps()) steps.push_back(step);
  return steps;
}

EkStartupGlobals g_startup(ProgramSteps());

using EditorsXmlTest = EkTest::XmlTreeTest;

TEST_F(EditorsXmlTest, GraphEditorElementBuildsAnEditorWithItsZoomers) {
  Load("<root><grapheditor id=\"g\"/><GraphEditor/></root>");
  ASSERT_EQ(root.children.Count(), 2);
  auto* editor = dynamic_cast<EkGraphEditor*>(Child(0));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetID().Utf8(), "g");
  EXPECT_EQ(editor->zoomerX->GetID().Utf8(), "ZoomerX");
  EXPECT_EQ(editor->zoomerY->GetID().Utf8(), "ZoomerY");
  EXPECT_EQ(typeid(*Child(1)), typeid(EkGraphEditor));
}

}  // namespace
