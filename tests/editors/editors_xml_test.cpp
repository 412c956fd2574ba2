// The editors' control-tree elements.
#include "editors/ek_editors_xml.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_vector_editor.h"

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

TEST_F(EditorsXmlTest, VectorEditorElementReadsItsValue) {
  Load("<root><vector2deditor id=\"v\" value=\"3;4\"/><vector2deditor/></root>");
  auto* editor = dynamic_cast<EkVector2DEditor*>(Child(0));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetID().Utf8(), "v");
  EXPECT_NEAR(editor->GetValue().x, 0.6, 1e-15);
  EXPECT_NEAR(editor->GetValue().y, 0.8, 1e-15);
  EXPECT_EQ(dynamic_cast<EkVector2DEditor*>(Child(1))->GetValue(), (EkVector2{1.0, 0.0}));
}

}  // namespace
