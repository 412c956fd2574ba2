// A plain-text dump of an XML item tree: one line per element, attribute and
// text, indented by depth; every string as its UTF-16 units (printable ASCII as
// it is, everything else and the backslash as \uXXXX). Trees that dump alike
// are equal in names, attribute order and values, texts and sub-items.
#pragma once

#include "streams/ek_xml_item.h"

#include <cstdio>
#include <string>
#include <vector>

namespace EkTest {

inline std::string DumpUnits(const EkString& s) {
  std::string out;
  for (int32_t i = 0; i < s.Length(); ++i) {
    char16_t c = s.CharAt(i);
    if (c > 32 && c < 127 && c != u'\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

inline std::string DumpTree(const EkXmlItem& root) {
  std::string out;
  std::vector<std::pair<const EkXmlItem*, int>> pending{{&root, 0}};
  while (!pending.empty()) {
    auto [item, depth] = pending.back();
    pending.pop_back();
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    out += indent + "<" + DumpUnits(item->GetName()) + "\n";
    for (const EkAttribute* a : item->Attributes())
      out += indent + "  @" + DumpUnits(a->name) + "=" + DumpUnits(a->value) + "\n";
    if (!item->GetText().IsEmpty()) out += indent + "  \"" + DumpUnits(item->GetText()) + "\n";
    const auto& subs = item->SubItems();
    for (int32_t i = subs.Count() - 1; i >= 0; --i) pending.emplace_back(subs[i], depth + 1);
  }
  return out;
}

}  // namespace EkTest
