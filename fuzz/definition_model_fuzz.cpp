// The typed model of a setup definition (installer/ek_definition_model.h)
// read from generated definitions, as a product and as a package: every
// definition that reads into a model plans its installation without a name
// refused. Each entry of each group and copy is named under a destination as
// the install engine names it (Group::InstalledNames: its name, an unnamed
// file's group path, the copy's extension swap; then
// EkInstallOperations::ContainedPath); a refusal there, or a file that would
// land on its folder, aborts.
// Dictionary: xml
// Links: ek_installer
#include "core/ek_exception.h"
#include "installer/ek_definition_model.h"
#include "installer/ek_install_operations.h"

#include "fuzz/fuzz_xml.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

[[noreturn]] void Planned(const EkString& name, const char* what) {
  std::fprintf(stderr, "accepted, then %s: \"%s\"\n", what, name.Utf8().c_str());
  std::abort();
}

// The places of a group's entries below destination, for the group (copy
// null) or one of its copies.
void Plan(const EkDefinition::Group& group, const EkDefinition::Copy* copy) {
  const EkString destination("C:/dest");
  std::vector<EkString> places;
  const std::vector<EkString> names = group.InstalledNames(copy);
  for (size_t i = 0; i < group.entries.size(); ++i) {
    const EkDefinition::Entry& entry = group.entries[i];
    const EkString& name = names[i];
    const EkString& at = entry.parent < 0 ? destination : places[static_cast<size_t>(entry.parent)];
    EkString place;
    try {
      place = EkInstallOperations::ContainedPath(at, name);
    } catch (const EkException&) {
      Planned(name, "refused by the install engine");
    }
    if (!entry.dir && place.Compare(at) == 0) Planned(name, "a file that lands on its folder");
    places.push_back(place);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  EkXmlItem root;
  if (!ekfuzz::ParseXml(data, size, root)) return 0;
  for (const bool product : {true, false}) {
    try {
      const EkDefinition::Model model = EkDefinition::ReadValidDefinition(root, product);
      for (const EkDefinition::Group& group : model.groups) {
        Plan(group, nullptr);
        for (const EkDefinition::Copy& copy : group.copies) Plan(group, &copy);
      }
    } catch (const EkException&) {
    }
  }
  return 0;
}
