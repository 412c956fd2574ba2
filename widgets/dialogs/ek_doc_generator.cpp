// The documentation generator: the Help button's modifiers, the page, the
// sections of each control, the kind reference and the pictures.
#include "widgets/dialogs/ek_doc_generator.h"

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "controls/ek_control_host.h"
#include "controls/ek_help.h"
#include "core/ek_exception.h"
#include "core/ek_file_filter.h"
#include "core/ek_file_system.h"
#include "core/ek_formatter.h"
#include "platform/ek_module.h"
#include "raster/ek_drawer_style.h"
#include "raster/ek_window_system.h"
#include "streams/ek_file_stream.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "styles/ek_textured_style.h"
#include "window/ek_windows.h"
#include "widgets/dialogs/ek_message_dialog.h"
#include "widgets/ek_widgets_xml.h"
#include "widgets/files/ek_file_dialog.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Bits of the mouse key state that EkOnHelpButtonClick tests; all three must be set to start the
// generator.
constexpr uint8_t kCtrl = 0x10, kAlt = 0x20, kShift = 0x40;
constexpr uint32_t kDialogOptions = 0x76;
// Containers by control type: window, panel, control.
constexpr int32_t kTypeWindow = 2, kTypeControl = 4;
// Compared with the longer side, so a container of 200 x 4 still gets a picture while one of 7 x 7
// gets only a small heading.
constexpr int32_t kMinPictureSide = 8;

// The openings stop inside the src attribute; PictureElement adds the file name and one of the
// closings. The paths are relative to the page, so they must match the directories the pictures
// are saved in.
constexpr const char kPictureOpening[] = "<img src=\"images/";
constexpr const char kKindPictureOpening[] = "<img src=\"images/controls/";
constexpr const char kInlineClosing[] = "\" />";
constexpr const char kCentredClosing[] = "\" align=\"center\" />";
// Left without its ">" so that a tag with more text after "icon" is found too.
constexpr const char kIconTag[] = "<img icon";
// Stands for the title's picture until the title is escaped; removed from the
// title first, so it can only come from here.
constexpr char kPictureMark = '\x01';

// Copied in this order, after the controls and before the numbered pieces.
constexpr const char* kPiecesAfterControls[] = {"C:/GENDOCLFO.txt", "C:/GENDOCMULTIPARAM.txt", "C:/GENDOCMIDI.txt"};

void Write(EkStream& stream, const std::string& text) {
  if (!text.empty()) stream.Write(text.data(), static_cast<int32_t>(text.size()));
}

void WriteLine(EkStream& stream, const std::string& text) { Write(stream, text + "\n"); }

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, or the loop might never advance.
void ReplaceAll(std::string& text, const std::string& find, const std::string& replacement) {
  for (size_t at = text.find(find); at != std::string::npos; at = text.find(find, at + replacement.size()))
    text.replace(at, find.size(), replacement);
}

// Each "<img icon" tag, up to and including the next ">" (or the end), by replacement.
std::string ReplaceIconTags(std::string text, const std::string& replacement) {
  for (size_t at = text.find(kIconTag); at != std::string::npos; at = text.find(kIconTag, at + replacement.size())) {
    // A tag that is never closed takes the rest of the text with it.
    size_t end = text.find('>', at);
    end = end == std::string::npos ? text.size() : end + 1;
    text.replace(at, end - at, replacement);
  }
  return text;
}

// The text between the first "<name>" and the following "</name>"; found is
// false without such a pair.
std::string NameOf(const std::string& text, bool& found) {
  found = false;
  const size_t start = text.find("<name>");
  if (start == std::string::npos) return {};
  const size_t from = start + std::strlen("<name>");
  const size_t end = text.find("</name>", from);
  if (end == std::string::npos) return {};
  found = true;
  return text.substr(from, end - from);
}

// A title as HTML: escaped, its "<img icon>" tags the picture element.
std::string TitleToHtml(const std::string& title, const std::string& pictureElement) {
  // The order matters: the tags become a one-character mark, the text is escaped, and only then
  // does the mark become the element. Inserted earlier, the element's own brackets would be
  // escaped and shown as text.
  std::string text = title;
  text.erase(std::remove(text.begin(), text.end(), kPictureMark), text.end());
  std::string html = EkHtmlEscape(ReplaceIconTags(text, std::string(1, kPictureMark)));
  ReplaceAll(html, std::string(1, kPictureMark), pictureElement);
  return html;
}

// Running text gets a word in place of the icon: "Press <img icon> button" reads "Press the
// button".
std::string InfoToHtml(const std::string& info) { return EkHelpTextToHtml(ReplaceIconTags(info, "the")); }

std::string Utf8(const EkString& text) { return text.Utf8(); }

void SavePicture(const EkBitmap& bitmap, const EkString& path) {
  // The picture is encoded completely in memory before the file is touched.
  EkMemoryStream png;
  bitmap.SavePng(png);
  EkWriteFileReplacing(path, png.Data(), png.Size());
}

// Saves bitmap in directory under the first name this run has not used yet:
// base.png, then base0.png, base1.png ... Gives the file name.
std::string SaveUnderFreeName(const EkBitmap& bitmap, EkDocumentationRun& run, const EkString& directory,
                              const std::string& base) {
  // The directory is part of the key, so the same file name can be used once in images and once in
  // images/controls.
  const std::string prefix = Utf8(directory) + "/";
  std::string name = base + ".png";
  // Only names used in this run count; files already on disk are not looked at, so a repeated run
  // arrives at the same names.
  for (int64_t i = 0; run.usedPictures.count(prefix + name) != 0; ++i) name = base + std::to_string(i) + ".png";
  run.usedPictures.insert(prefix + name);
  SavePicture(bitmap, EkString::CombinePath(directory, EkString::FromUtf8(name)));
  return name;
}

std::string BaseNameOf(EkControl* control) {
  std::string path = Utf8(control->GetIdPath(56));
  // Dropping the slashes can make two paths equal, as with "a/bc" and "ab/c"; SaveUnderFreeName
  // then keeps their files apart.
  path.erase(std::remove(path.begin(), path.end(), '/'), path.end());
  return path;
}

// The control's rectangle at its place in the window, cut from the window
// image and saved; "" when the image or the cut is empty.
std::string ControlPicture(EkControl* control, EkDocumentationRun& run, const EkString& directory) {
  const EkBitmap& image = run.image;
  // The rows below are copied as EkColor pixels, so a palette image is turned away like an empty
  // one.
  if (image.PixelCount() == 0 || image.IsPalette()) return {};
  const EkSize size = control->GetEffectiveSize();
  // The window image starts at the window's own corner, so the window itself is cut from 0, 0
  // whatever its position field holds.
  const EkPoint at = control == control->window ? EkPoint{0, 0} : control->absolutePosition;
  // The cut is limited to the image: a control at x = -5 with width 20 gives left 0 and right 15,
  // a cut 15 pixels wide. The sums are made in 64 bits before they are limited.
  const int32_t left = std::max(at.x, 0), top = std::max(at.y, 0);
  const int32_t right = std::min<int64_t>(int64_t{at.x} + size.width, image.width);
  const int32_t bottom = std::min<int64_t>(int64_t{at.y} + size.height, image.height);
  // A control wholly outside the image gets no picture, and PictureElement then writes no element
  // for it.
  if (right <= left || bottom <= top) return {};
  EkBitmap cut(right - left, bottom - top, true);
  // Copied row by row because the two bitmaps have different widths; the source row starts at y *
  // image.width + left.
  for (int32_t y = top; y < bottom; ++y)
    std::memcpy(cut.Pixels() + int64_t{y - top} * cut.width, image.Pixels() + int64_t{y} * image.width + left,
                sizeof(EkColor) * static_cast<size_t>(cut.width));
  return SaveUnderFreeName(cut, run, directory, EkPictureBaseName(BaseNameOf(control)));
}

// The caption button's content drawn through the style of the control's window.
std::string ButtonPicture(EkControl* control, EkCaptionButton* button, EkDocumentationRun& run) {
  EkContentHandle content = button->GetContent();
  if (content.IsEmpty()) return {};
  // The content needs a drawer to measure itself before the bitmap's size is known, so the drawer
  // starts without a bitmap and gets one once the size is there.
  EkDrawerUsingStyle<EkDrawerToEkBitmap> drawer(control->window, control->window->GetStyle());
  int32_t width = 0, height = 0;
  content->GetSize(content, &drawer, width, height);
  if (width <= 0 || height <= 0) return {};
  EkBitmap bitmap(width, height, true);
  drawer.bitmap = &bitmap;
  // The rectangle includes its right and bottom edges: a 16 x 16 bitmap is drawn as 0 to 15.
  content.Draw(&drawer, EkRect{0, 0, width - 1, height - 1});
  return SaveUnderFreeName(bitmap, run, run.imagesDirectory,
                           EkPictureBaseName(BaseNameOf(control) + "_" + Utf8(button->name)));
}

std::string PictureElement(const char* opening, const std::string& name, const char* closing) {
  // Without a file name the whole element is left out, so the page has no image pointing nowhere.
  return name.empty() ? std::string() : opening + name + closing;
}

void CopyPiece(EkStream& stream, const EkString& path) {
  // Every piece is optional; one that does not exist adds nothing to the page.
  if (!EkFileSystem::Exists(path)) return;
  EkStdFileStream piece;
  piece.Open(path, EkFileRead);
  piece.CopyTo(stream);
}

// Decides both whether kinds are collected during the walk and whether their section is printed at
// the end, so the two must use the same test.
bool IsOwnerless(EkControl* control) { return control->window->ownerWindow == nullptr; }

void ExportCaptionButtons(EkControl* control, EkStream& stream, EkDocumentationRun& run) {
  for (EkCaptionButton* button : control->captionButtons) {
    const std::string help = Utf8(button->GetHelpText());
    if (help.empty()) continue;
    bool found = false;
    const std::string title = NameOf(help, found);
    // Covers a help text without a name pair as well as one with an empty name; neither gets a
    // section.
    if (title.empty()) continue;
    std::string picture;
    if (title.find(kIconTag) != std::string::npos)
      picture = PictureElement(kPictureOpening, ButtonPicture(control, button, run), kInlineClosing);
    Write(stream, "\n<h3>" + TitleToHtml(title, picture) + "</h3>\n\n<p>\n" + InfoToHtml(help) + "\n</p>");
  }
}

void EnterKind(EkControl* control, EkXmlItem& help, EkDocumentationRun& run) {
  const EkString name = help.GetAttribute("controlname");
  // The first control met of a kind supplies its text and picture; later ones of the same name add
  // nothing.
  if (name.IsEmpty() || run.kinds.Get(name) != nullptr) return;
  const EkString kindDirectory = EkString::CombinePath(run.imagesDirectory, "controls");
  // Created only when a kind is entered. A failure here is not caught locally and ends the run in
  // GenerateHtmlDocumentation.
  EkFileSystem::CreatePath(kindDirectory);
  std::string text = "<h2>" + EkHtmlEscape(Utf8(name)) + "</h2>\n\n" +
                     PictureElement(kKindPictureOpening, ControlPicture(control, run, kindDirectory), kCentredClosing) +
                     "\n\n<div class=\"controltypeinfo\">" + EkHelpTextToHtml(Utf8(help.GetAttribute("control"))) +
                     "</div>\n\n<ul>";
  // Only "controlitem" children become list entries; the list is written even when there are none.
  for (const EkXmlItem* item : help.SubItems())
    if (item->GetName() == EkString("controlitem"))
      text += "<li>" + EkHelpTextToHtml(Utf8(item->GetText())) + "</li>\n";
  text += "</ul>";
  run.kinds.Put(name, EkString::FromUtf8(text));
}

}  // namespace

std::string EkHtmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each character is looked at once, so the "&" of an entity just written is not escaped again.
  // Text that already holds "&lt;" comes out as "&amp;lt;". Bytes of UTF-8 sequences pass through
  // unchanged.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string EkHelpTextToHtml(const std::string& text) {
  // Escaping everything first means a tag not restored below stays visible as text instead of
  // becoming markup.
  std::string html = EkHtmlEscape(text);
  // Bring back exactly the tags HelpTagsToSpans converts, then convert them.
  for (const char* tag : kEkHelpTags) {
    ReplaceAll(html, std::string("&lt;") + tag + "&gt;", std::string("<") + tag + ">");
    ReplaceAll(html, std::string("&lt;/") + tag + "&gt;", std::string("</") + tag + ">");
  }
  EkString converted = EkString::FromUtf8(html);
  HelpTagsToSpans(converted);
  html = converted.Utf8();
  // These three are HTML already and are restored after the conversion, which therefore sees them
  // only in escaped form. Just the bare form matches; "<b class=x>" stays escaped.
  for (const char* tag : {"b", "i", "u"}) {
    ReplaceAll(html, std::string("&lt;") + tag + "&gt;", std::string("<") + tag + ">");
    ReplaceAll(html, std::string("&lt;/") + tag + "&gt;", std::string("</") + tag + ">");
  }
  return html;
}

// Replaces everything but ASCII letters, digits, "-" and "_": "Main/Gain é" becomes "Main_Gain__",
// one "_" each for the slash, the space and the two-byte letter. Different inputs can give the
// same name, so uniqueness is left to SaveUnderFreeName.
std::string EkPictureBaseName(const std::string& idPath) {
  std::string name;
  for (size_t i = 0; i < idPath.size(); ++i) {
    const auto c = static_cast<unsigned char>(idPath[i]);
    const bool kept =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (kept) {
      name += static_cast<char>(c);
      continue;
    }
    name += '_';
    // One "_" for a whole UTF-8 sequence.
    while (c >= 0x80 && i + 1 < idPath.size() && (static_cast<unsigned char>(idPath[i + 1]) & 0xC0) == 0x80) ++i;
  }
  // An empty path still needs a file name in front of ".png".
  return name.empty() ? std::string("_") : name;
}

// Writes the control's own section, then its caption buttons, then its children, depth first, so
// the page follows the control tree.
void ExportControlsHtml(EkControl* control, EkStream& stream, EkDocumentationRun& run) {
  // An undocumented control ends the walk here, which leaves out its children as well, even
  // documented ones.
  if (!control->GetFlag(EkControlFlag::documented)) return;
  EkXmlItem help(nullptr, "help");
  // Filled once and used twice: "info" makes the section here, and the remaining help data
  // describes the kind in EnterKind.
  control->StoreHelpInfo(help);
  const std::string info = Utf8(help.GetAttribute("info"));
  const int32_t type = control->GetControlType();
  const bool container = type >= kTypeWindow && type <= kTypeControl;
  const bool isWindow = control == control->window;

  // A container gets its section even without help text, so that its picture and heading stand
  // above its children.
  if (!info.empty() || container) {
    bool found = false;
    std::string title = NameOf(info, found);
    // Only a window falls back to its id, and only when the name pair is missing; an empty pair
    // keeps the title empty.
    if (!found && isWindow) title = Utf8(control->GetID());
    // One picture per section, made when first asked for.
    std::string pictureName;
    // The title's icon and the section's image share one file; a second ControlPicture call would
    // save the same cut again under another name. A separate flag is needed because an empty name
    // is also a valid result.
    bool pictureMade = false;
    const auto picture = [&] {
      if (!pictureMade) pictureName = ControlPicture(control, run, run.imagesDirectory);
      pictureMade = true;
      return pictureName;
    };
    const std::string titleHtml = TitleToHtml(title, title.find(kIconTag) != std::string::npos
                                                         ? PictureElement(kPictureOpening, picture(), kInlineClosing)
                                                         : std::string());
    const EkSize size = control->GetEffectiveSize();
    std::string section;
    // The large heading with a picture is for containers and for controls flagged
    // helpFromChildren, if big enough; everything else gets an h3.
    if ((container || control->GetFlag(EkControlFlag::helpFromChildren)) &&
        std::max(size.width, size.height) >= kMinPictureSide) {
      const char* level = isWindow ? "h1" : "h2";
      section = std::string("\n\n<") + level + ">" + titleHtml + "</" + level + ">\n" +
                PictureElement(kPictureOpening, picture(), kCentredClosing) + "\n";
    } else {
      section = "\n\n<h3>" + titleHtml + "</h3>";
    }
    if (!info.empty()) section += "\n<p>\n" + InfoToHtml(info) + "\n</p>";
    Write(stream, section);
  }

  // Done even when the control itself had nothing to write, so its buttons and its kind are not
  // lost.
  ExportCaptionButtons(control, stream, run);
  if (IsOwnerless(control)) EnterKind(control, help, run);

  for (EkControl* child : control->children) {
    // Hidden children and caption panels are skipped together with everything below them.
    if (!child->GetFlag(EkControlFlag::visible) || EkTexturedStyle::IsCaptionPanel(child)) continue;
    ExportControlsHtml(child, stream, run);
  }
}

void GenerateHtmlDocumentation(EkControl* control, const EkString& path) {
  try {
    // Holds the window image, the used picture names and the collected kinds; a fresh one for each
    // page lets names and kinds start empty.
    EkDocumentationRun run;
    // Must stay next to the page under this name, because the src attributes are written as
    // "images/...".
    run.imagesDirectory = EkString::CombinePath(path.FileDirectory(), "images");
    try {
      EkFileSystem::CreatePath(run.imagesDirectory);
    } catch (const EkException&) {
      // A picture that cannot be written there fails the run with its own message.
    }
    if (EkWindowSystem* system = EkGetWindowSystem()) {
      // The window is grabbed once, before the walk, and every control is cut from that image. If
      // grabbing fails, the buffer is emptied, ControlPicture returns "" and the page is made
      // without control pictures.
      if (!system->GrabWindowImage(control->window, run.image)) run.image.FreeBuffer();
    }

    // The page is collected in memory and written only at the end, so an error on the way leaves
    // an existing page file alone. Pictures saved before the error stay.
    EkMemoryStream page;
    WriteLine(page, "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">");
    WriteLine(page, "<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">");
    WriteLine(page, "<head>");
    const EkModule* module = EkCurrentModule();
    // The main window object's module serves when there is no current one; with neither, the title
    // is empty.
    if (module == nullptr && EkWindows::Instance() != nullptr) module = EkWindows::Instance()->GetModule();
    WriteLine(page, "<title>" + EkHtmlEscape(module != nullptr ? Utf8(module->name) : std::string()) + "</title>");
    WriteLine(page, "<link rel=\"stylesheet\" href=\"styles.css\" type=\"text/css\" />");
    WriteLine(page, "</head>");
    WriteLine(page, "<body>");
    CopyPiece(page, "C:/GENDOCINTRO.txt");
    ExportControlsHtml(control, page, run);
    for (const char* piece : kPiecesAfterControls) CopyPiece(page, piece);
    // Fills in the digits 1 to 9, giving the numbered pieces in ascending order.
    for (int32_t i = 1; i <= 9; ++i) CopyPiece(page, EkFormat("C:/GENDOC{0}.txt", i));
    if (IsOwnerless(control)) {
      WriteLine(page, "\n\n\n");
      WriteLine(page, "<br /><h1>Control specification</h1><br />");
      WriteLine(page, "");
      WriteLine(page,
                Utf8(EkTranslate(
                    "<p>Here we will discuss the general properties of all application controls. As a most important "
                    "rule you should note, that you can always use any question mark button or F1 key with mouse "
                    "cursor at a specified control to get detailed information about what it does and how to use it. "
                    "If the F1 key does not work, it is possible that some other application is using it, so please "
                    "try holding Ctrl, Alt, Shift or any combination.</p>")));
      // The kinds come out in bucket order, which is neither alphabetical nor the order in which
      // they were met. Their values are finished HTML and must not be escaped again.
      for (int32_t b = 0; b < EkStringMap<32>::kBucketCount; ++b) {
        const auto& bucket = run.kinds.GetBucket(b);
        for (int32_t i = 0; i < bucket.Count(); ++i) WriteLine(page, Utf8(bucket[i].value) + "\n\n");
      }
    }
    CopyPiece(page, "C:/GENDOCOUTRO.txt");
    WriteLine(page, "</body>");
    WriteLine(page, "</html>");
    EkWriteFileReplacing(path, page.Data(), page.Size());
  } catch (const EkException& error) {
    // Errors of type EkException end here as a message over the control; the caller gets no result
    // to check.
    EkShowError(EkContentHandle::FromText(error.Message(), 8), control, EkString());
  }
}

void EkOnHelpButtonClick(EkControl* control) {
  const uint8_t keys = control->GetMouseKeyState();
  // All three keys are needed and other bits are ignored: Ctrl and Alt alone give 0x30, not 0x70,
  // and show the normal help.
  if ((keys & (kCtrl | kAlt | kShift)) != (kCtrl | kAlt | kShift)) {
    control->ShowHelp(control->window, control);
    return;
  }
  EkFileFilterList filters;
  auto* filter = new EkFileFilter;
  filter->description = EkString("HTM files");
  filter->AddPattern("htm");
  filters.Add(filter);
  // Destroyed on every way out, before the filters it points to.
  auto dialog = std::make_unique<EkFileDialog>("generatedocumentation", true, "Generate documentation", &filters,
                                               EkString(), kDialogOptions);
  if (dialog->ShowModal(kEkKeepOwner) == 1) {
    const EkString chosen = dialog->GetFullPath();
    // The path is copied out first, then the dialog is destroyed before the generator grabs the
    // window image.
    dialog.reset();
    GenerateHtmlDocumentation(control, chosen);
  }
}

namespace {
// The handler found at startup, kept so that the shutdown step can put it back.
EkHelpButtonHandler g_previousHelpHandler = nullptr;
}  // namespace

// The first function installs the Help button handler, the second undoes it at shutdown.
EkStartupStep EkDocGeneratorStartupStep() {
  return {EkStartupSlot::XmlLoaderRegistry,
          [] { g_previousHelpHandler = EkSetHelpButtonHandler(&EkOnHelpButtonClick); },
          [] {
            // Someone who replaced it since keeps theirs.
            EkHelpButtonHandler current = EkSetHelpButtonHandler(g_previousHelpHandler);
            // The current handler is learned only by replacing it, so one that is not ours has to
            // be set again afterwards.
            if (current != &EkOnHelpButtonClick) EkSetHelpButtonHandler(current);
          }};
}
