// The one merge of a group's recorded entries ("setup.state") with a later
// list of the same group: an update's or a package's file list over the
// installation's record, and a reinstalled product's record over what the
// earlier installation in its folder recorded.
#pragma once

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

}  // namespace EkDefinition
