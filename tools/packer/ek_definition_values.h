// The packer's check of the values a definition gives: file modes and the
// path macros in paths.
#pragma once

#include "streams/ek_xml_item.h"

namespace EkPacker {

// Throws "Line <n>: ..." for a "mode" that is no file mode, and for a path
// with an unknown macro or one the installer would resolve against its
// current directory (EkDefinition::CheckPaths).
void CheckNamedValues(const EkXmlItem& definition, const EkXmlLines& lines);

}  // namespace EkPacker
