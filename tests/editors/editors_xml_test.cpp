// The editors' control-tree elements.
#include "editors/ek_editors_xml.h"
#include "editors/ek_graph_editor.h"
#include "editors/ek_signal_generator_editor.h"
#include "editors/ek_vector_editor.h"

#include "controls/ek_xml_loader.h"
#include "core/ek_exception.h"
#include "tests/support/ek_test_xml.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/ek_zoomer.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The editors' steps go after the widgets' steps in one vector, since the startup object takes a
// single list.
std::vector<EkStartupStep> ProgramSteps() {
  std::vector<EkStartupStep> steps = EkWidgetsStartupSteps();
  for (const EkStartupStep& step : EkEditorsStartupSteps()) steps.push_back(step);
  return steps;
}

// Being at namespace scope, it is constructed before the first test body runs, so the tests need
// no setup call of their own.
EkStartupGlobals g_startup(ProgramSteps());

using EditorsXmlTest = EkTest::XmlTreeTest;

TEST_F(EditorsXmlTest, GraphEditorElementBuildsAnEditorWithItsZoomers) {
  // The second element differs in case and has no id, so it checks that element names match in any
  // case.
  Load("<root><grapheditor id=\"g\"/><GraphEditor/></root>");
  ASSERT_EQ(root.children.Count(), 2);
  auto* editor = dynamic_cast<EkGraphEditor*>(Child(0));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetID().Utf8(), "g");
  EXPECT_EQ(editor->zoomerX->GetID().Utf8(), "ZoomerX");
  EXPECT_EQ(editor->zoomerY->GetID().Utf8(), "ZoomerY");
  // typeid compares the exact dynamic type, so a class derived from EkGraphEditor would fail here,
  // unlike with the dynamic_cast above.
  EXPECT_EQ(typeid(*Child(1)), typeid(EkGraphEditor));
}

TEST_F(EditorsXmlTest, VectorEditorElementReadsItsValue) {
  Load("<root><vector2deditor id=\"v\" value=\"3;4\"/><vector2deditor/></root>");
  auto* editor = dynamic_cast<EkVector2DEditor*>(Child(0));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetID().Utf8(), "v");
  // The value is normalised on reading: 3;4 has length 5, which gives 3/5 and 4/5.
  EXPECT_NEAR(editor->GetValue().x, 0.6, 1e-15);
  EXPECT_NEAR(editor->GetValue().y, 0.8, 1e-15);
  EXPECT_EQ(dynamic_cast<EkVector2DEditor*>(Child(1))->GetValue(), (EkVector2{1.0, 0.0}));
}

TEST_F(EditorsXmlTest, SignalGeneratorEditorTakesItsShapeByNameInAnyCase) {
  struct Case {
    const char* type;
    double shape;  // < 0: refused
  } cases[] = {{"Triangle", 1}, {"sine", 5}, {"NOISE", 14}, {"square", -1}, {"", -1}};
  for (const Case& c : cases) {
    std::string error;
    try {
      // A refused type throws out of Load, yet the editor is already in the tree, so the lookup
      // below must succeed in both outcomes.
      Load(std::string("<root><signalgeneratoreditor id=\"s\" type=\"") + c.type + "\"/></root>");
    } catch (const EkException& e) {
      error = e.Message().Utf8();
    }
    auto* editor = dynamic_cast<EkSignalGeneratorEditor*>(root.children.Last());
    ASSERT_NE(editor, nullptr) << c.type;
    if (c.shape < 0) {
      // The message must quote the refused name in parentheses; for the empty type that is "()".
      EXPECT_NE(error.find(std::string("(") + c.type + ")"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error, "") << c.type;
      EXPECT_EQ(&editor->Edited(), &editor->Generator);
      EXPECT_EQ(editor->Edited().Shape, c.shape) << c.type;
      EXPECT_EQ(editor->ShapeValue.Get(), c.shape) << c.type;
    }
  }
  // Without a type attribute the shape is 5, the one "sine" selects above.
  Load("<root><signalgeneratoreditor/></root>");
  EXPECT_EQ(dynamic_cast<EkSignalGeneratorEditor*>(root.children.Last())->Edited().Shape, 5.0);
}

}  // namespace
