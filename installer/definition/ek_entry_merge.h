// The one merge of a group's recorded entries ("setup.state") with a later
// list of the same group: an update's or a package's file list over the
// installation's record, and a reinstalled product's record over what the
// earlier installation in its folder recorded.
#pragma once

#include "core/ek_string.h"

#include <utility>
#include <vector>

class EkXmlItem;

namespace EkDefinition {

struct Group;

// A new last child of parent with source's name, attributes, text and
// children, deeply copied.
EkXmlItem* AppendCopy(EkXmlItem* parent, const EkXmlItem& source);

// Records later's entries over recorded's, in recorded's elements: an entry
// of later replaces the recorded entry of the same place (EntryPlaces: the
// steps of its name compared by their characters, as the file system
// compares names), a folder takes later's attributes and merges entry by
// entry, and every other recorded entry stays. The elements of later are
// copied, never moved.
void MergeEntries(const Group& recorded, const Group& later);

// The recorded entries that a later entry of the other kind replaces when it
// writes its path (op "create" or "update"): a folder where later writes a
// file or link, a file or link where it writes a folder; each with its path
// from the group's folder.
std::vector<std::pair<const EkXmlItem*, EkString>> OtherKinds(const Group& recorded, const Group& later);

}  // namespace EkDefinition
