// Control trees from XML text for the control and widget suites.
#pragma once

#include "controls/ek_control.h"
#include "streams/ek_xml_item.h"
#include "tests/support/ek_test_style.h"
#include "tests/values/value_test_util.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace EkTest {

using values_test::ParseXml;

// A root control under the test host that loads documents whose root element
// stands for it.
class XmlTreeTest : public ::testing::Test {
 protected:
  void Load(const std::string& xml) {
    doc = ParseXml(xml);
    root.LoadFromXml(*doc);
  }
  EkControl* Child(int32_t i) { return root.children[i]; }

  EkTestControlHost host;
  EkControl root{nullptr, "root"};
  std::unique_ptr<EkXmlItem> doc;
};

}  // namespace EkTest
