// EkTestSkinBuilder: a small complete skin library for the style suites and
// the fuzz seeds. The definition is an XML tree the test changes by path
// ("fonts/large3", "" for the root); the resources are generated: 53 icons of
// 16 x 16 and 5 message pictures of 32 x 32 as 32-bit TGAs, 14 cursors of
// 32 x 32 with hot spots, and the DejaVu Sans face of the system's fonts as the
// library face "face" (stored unpacked), and every textured section with
// small images. Header-only, so fuzz harnesses use it.
#pragma once

#include "core/ek_enum_tables.h"
#include "tests/support/ek_test_library.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace EkTest {

class EkTestSkinBuilder {
 public:
  struct Resource {
    std::string id;
    std::vector<uint8_t> bytes;
    bool packed = false;
    std::vector<std::pair<std::string, std::string>> attributes;  // hotx, hoty, minalpha ...
  };

  static constexpr const char* kFacePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

  EkTestSkinBuilder() : root_(std::make_unique<EkXmlItem>()) {
    root_->SetName("ekstyle");
    const std::pair<const char*, const char*> rootAttributes[] = {
        {"maincolor0", "C0C0C0FF"}, {"maincolor1", "8080C0FF"}, {"maincolor2", "FFFFFFFF"},
        {"maincolor3", "3060C0FF"}, {"iconcolor", "000000FF"},  {"ResizeX", "1.000000"},
        {"ResizeY", "1.000000"},    {"alphaenabled", "255"},    {"alphadisabled", "128"},
        {"checkboxiconsize", "13"}, {"hsplittersize", "6"},     {"vsplittersize", "6"},
        {"windowbordersizex", "4"}, {"windowbordersizey", "4"}, {"defaultlistboxitemheight", "18"},
        {"deflayoutspace", "4"},
    };
    for (const auto& [name, value] : rootAttributes) root_->SetAttribute(name, value);
    Set("defaultcontrolsizes", "x", "60")
        .Set("defaultcontrolsizes", "y", "20")
        .Set("defaultcontrolsizes", "buttonx", "80");
    Set("minimalcontrolsizes", "x", "8").Set("minimalcontrolsizes", "y", "8");
    const char* const colorValues[] = {"000000FF", "404040FF", "3060C0FF", "FFFFFFFF",
                                       "202020FF", "FF0000FF", "00FF00FF", "0000FFFF"};
    for (int32_t i = 0; i < EkStdColor::Count; ++i) Set("colors", EkStdColor::Names[i], colorValues[i]);
    Set("colors", "disabledalpha", "0.500000");
    Set("contentrendering/edit", "invert", "0");
    const char* const fontHeights[] = {"12", "12", "12", "10", "14", "16", "20", "24"};
    for (int32_t f = 0; f < EkStdFont::Count; ++f) {
      const std::string path = std::string("fonts/") + EkStdFont::Names[f];
      Set(path, "id", "face").Set(path, "height", fontHeights[f]);
    }
    Set("fonts/bold", "bold", "1").Set("fonts/italic", "italic", "1");

    for (int32_t i = 0; i < EkStdIcon::Count; ++i)
      AddImage(std::string("icon") + EkStdIcon::Names[i], 16, 16, EkColor{static_cast<uint8_t>(i * 4), 0, 0, 255});
    for (int32_t i = 0; i < EkStdBitmap::Count; ++i)
      AddImage(std::string("bitmap") + EkStdBitmap::Names[i], 32, 32, EkColor{0, static_cast<uint8_t>(i * 40), 0, 255});
    for (int32_t i = 0; i < EkStdCursor::Count; ++i) {
      Resource& cursor = AddImage(std::string("cursor") + EkStdCursor::Names[i], 32, 32, EkColor{0, 0, 0, 255});
      cursor.attributes = {{"hotx", std::to_string(i)}, {"hoty", std::to_string(i + 1)}};
    }
    resources_.push_back({"face", FaceBytes(), false, {}});
    AddSections();
  }

  // A texture-set element at path whose normal state shows the image "tex".
  EkXmlItem& TextureSet(const std::string& path, const char* image = "tex") {
    EkXmlItem& set = Element(path);
    Set(path + "/normal/image", "id", image);
    return set;
  }

  EkXmlItem& Root() { return *root_; }

  // Every per-type section with its required children: one 8 x 8 image "tex"
  // per state, captions 12, 16 and 20 high, check marks of 12 x 12.
  void AddSections() {
    AddImage("tex", 8, 8, EkColor{200, 200, 200, 255});
    for (const char* name : {"checkon", "checkoff", "checkgrayed"}) AddImage(name, 12, 12, EkColor{0, 0, 0, 255});
    for (const char* framed : {"window", "panel", "control", "edit", "menu"}) {
      const std::string path(framed);
      TextureSet(path + "/image");
      const char* const captions[] = {"smallcaption", "normalcaption", "largecaption"};
      for (int32_t c = 0; c < 3; ++c) TextureSet(path + "/" + captions[c]);
      for (int32_t c = 0; c < 3; ++c) Set(path + "/" + captions[c], "captionheight", std::to_string(12 + 4 * c));
    }
    TextureSet("menu/selector");
    TextureSet("menu/selecteditem");
    for (const char* button : {"button", "captionbutton"}) TextureSet(std::string(button) + "/image");
    for (const char* part : {"image", "on", "off", "grayed"}) {
      TextureSet(std::string("checkbox/") + part);
      TextureSet(std::string("radiobutton/") + part);
    }
    for (const char* value : {"tracker", "progressbar"}) {
      TextureSet(std::string(value) + "/image");
      TextureSet(std::string(value) + "/selector");
    }
    for (const char* part : {"image", "selector", "valuebutton"}) TextureSet(std::string("rotator/") + part);
    for (const char* bar : {"hscrollbar", "vscrollbar"}) {
      TextureSet(std::string(bar) + "/image");
      TextureSet(std::string(bar) + "/locator");
      Set(bar, "arrowsize", "12");
    }
    for (const char* items : {"tabset", "menubar"})
      for (const char* part : {"image", "item", "selecteditem"}) TextureSet(std::string(items) + "/" + part);
    TextureSet("listcontrol/selector");
    TextureSet("listcontrol/selecteditem");
    TextureSet("splitter/vimage");
    TextureSet("splitter/himage");
    Element("treecontrol");
    Set("controlcheckbox", "iconon", "checkon").Set("controlcheckbox", "iconoff", "checkoff");
    Set("controlcheckbox", "icongrayed", "checkgrayed");
  }

  // The element at a slash-separated path below the root, made when missing.
  EkXmlItem& Element(const std::string& path) {
    EkXmlItem* item = root_.get();
    for (size_t start = 0; start < path.size();) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      item = item->GetOrAddSubItem(EkString::FromUtf8(path.substr(start, end - start)));
      start = end + 1;
    }
    return *item;
  }
  EkTestSkinBuilder& Set(const std::string& path, const std::string& attribute, const std::string& value) {
    Element(path).SetAttribute(EkString::FromUtf8(attribute), EkString::FromUtf8(value));
    return *this;
  }
  EkTestSkinBuilder& RemoveAttribute(const std::string& path, const std::string& attribute) {
    EkXmlItem& item = Element(path);
    const int32_t i = item.FindAttributeIndex(EkString::FromUtf8(attribute));
    if (i >= 0) item.Attributes().RemoveAt(i);
    item.HasAttribute(EkString());  // drops the item's cached attribute
    return *this;
  }
  // Sets the attribute to value; a null value removes the attribute, or the
  // element when attribute is null too.
  EkTestSkinBuilder& Change(const std::string& path, const char* attribute, const char* value) {
    if (value != nullptr) return Set(path, attribute, value);
    if (attribute != nullptr) return RemoveAttribute(path, attribute);
    return Remove(path);
  }
  // Removes the element (and everything in it).
  EkTestSkinBuilder& Remove(const std::string& path) {
    const size_t slash = path.rfind('/');
    EkXmlItem& parent = slash == std::string::npos ? *root_ : Element(path.substr(0, slash));
    parent.RemoveSubItemsNamed(EkString::FromUtf8(slash == std::string::npos ? path : path.substr(slash + 1)));
    return *this;
  }

  // The resource of that id, added when missing.
  Resource& Entry(const std::string& id) {
    for (Resource& r : resources_)
      if (r.id == id) return r;
    resources_.push_back({id, {}, false, {}});
    return resources_.back();
  }
  Resource& AddImage(const std::string& id, int32_t width, int32_t height, EkColor color) {
    Resource& r = Entry(id);
    r.bytes = MakeTga(width, height, color);
    r.packed = packImages;
    return r;
  }
  void RemoveResource(const std::string& id) {
    std::erase_if(resources_, [&id](const Resource& r) { return r.id == id; });
  }
  std::vector<Resource>& Resources() { return resources_; }

  // The library of the definition given (the builder's own by default) and the builder's resources.
  std::vector<uint8_t> Bytes(const EkXmlItem* definition = nullptr) const {
    EkTestLibraryWriter writer;
    writer.Root().CopyFrom(definition != nullptr ? *definition : *root_);
    writer.Root().RemoveSubItemsNamed("resources");
    for (const Resource& r : resources_) {
      EkXmlItem& entry = writer.Add(EkString::FromUtf8(r.id), r.bytes, r.packed);
      for (const auto& [name, value] : r.attributes)
        entry.SetAttribute(EkString::FromUtf8(name), EkString::FromUtf8(value));
    }
    return writer.Bytes();
  }
  void WriteFile(const std::string& hostPath) const {
    const std::vector<uint8_t> bytes = Bytes();
    std::ofstream(hostPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  static const std::vector<uint8_t>& FaceBytes() {
    static const std::vector<uint8_t> bytes = [] {
      std::ifstream in(kFacePath, std::ios::binary);
      if (!in) throw std::runtime_error(std::string("cannot read ") + kFacePath);
      return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
  }

  // New images are stored zlib-packed.
  bool packImages = false;

 private:
  std::unique_ptr<EkXmlItem> root_;
  std::vector<Resource> resources_;
};

}  // namespace EkTest
