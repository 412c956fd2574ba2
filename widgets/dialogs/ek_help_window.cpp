/*
 * Builds a control's help page as STML markup and shows it, or any other content, in a modal
 * viewer window. A request enters through the host's handler, which turns it into a mode and a
 * control. The page builder then gathers help records from the control upwards into one XML item
 * and lays them out as text. That text is parsed into a document, wrapped in a content handle and
 * passed to the viewer, owned by the window of the control where the walk stopped.
 */
#include "widgets/dialogs/ek_help_window.h"

#include "controls/ek_help.h"
#include "controls/ek_stml.h"
#include "core/ek_enum_tables.h"
#include "core/ek_formatter.h"
#include "streams/ek_xml_item.h"
#include "widgets/ek_button.h"
#include "widgets/ek_scroller.h"

#include <memory>

namespace {

constexpr int32_t kMinimalHelpWidth = 400;

// The page's tag sets, in this order (kEkHelpTags orders them for the HTML rows).
constexpr const char kTagSets[] =
    "<tagset name=\"name\"><b><cred></tagset>"
    "<tagset name=\"shortcut\"><p><cgreen></tagset>"
    "<tagset name=\"shortcutnop\"><cgreen></tagset>"
    "<tagset name=\"control\"><cgreen></tagset>"
    "<tagset name=\"value\"><cgreen></tagset>"
    "<tagset name=\"reference\"><cred><i></tagset>"
    "<tagset name=\"symbol\"><cgreen></tagset>"
    "<tagset name=\"example\"><i></tagset>"
    "<tagset name=\"range\"><cgreen></tagset>";

EkString Heading(const char* text) {
  return EkString("<center invert=1 singleline=1><l2>") + EkTranslate(text) + EkString("</l2></center>");
}

}  // namespace

EkViewerWindow::EkViewerWindow(EkControl* owner, const EkString& id, const EkContentHandle& content,
                               const EkString& title, int32_t flagsArg)
    : EkWindow(owner, id, title.IsEmpty() ? EkTranslate("Information") : title, flagsArg) {
  viewer = new EkViewer(this, "viewer", content, true);
  viewer->controlType = EkControlType::NoBackground;
  SetClientControl(viewer);
  EkOkCancelButtonRow::Create(this, false);
}

void EkShowHelpText(const EkContentHandle& content, EkControl* owner, const EkString& title) {
  // Declared before the window, so its destructor runs last, after the window tree has been
  // destroyed.
  EkModalStateSaver saver;
  struct Destroyer {
    void operator()(EkViewerWindow* window) const {
      window->DestroyWindowTree();
      delete window;
    }
  };
  std::unique_ptr<EkViewerWindow, Destroyer> window(new EkViewerWindow(owner, "help", content, title, 1));
  window->SetFlag(EkControlFlag::autoSaveState, false);
  window->minClientSize.width = kMinimalHelpWidth;
  window->ShowModal(kEkKeepOwner);
}

EkHelpPage EkBuildHelpPage(EkControl* control) {
  EkHelpPage page;
  if (control == nullptr) return page;
  EkXmlItem record(nullptr, "help");
  EkControl* current = control;
  // Each control passed on the way up adds to the same record. For a button with useParentHelp
  // inside a panel without it, both store their info, but helpControl is the panel and only the
  // panel is asked for BuildHelpText.
  while (current != current->window && current->GetFlag(EkControlFlag::useParentHelp)) {
    current->StoreHelpInfo(record);
    current = current->parent;
  }
  current->StoreHelpInfo(record);
  page.helpControl = current;

  const EkString part = current->BuildHelpText();
  EkString body;
  if (record.HasAttribute("info") || !part.IsEmpty()) {
    page.hasContent = true;
    if (record.HasAttribute("info")) body += EkString(kEkHelpSeparator) + record.GetAttribute("info");
    body += part;
    // The F1 hint follows only help text built from parts; a page with just an "info" attribute
    // goes without it.
    if (!part.IsEmpty())
      body += EkString("<p/><p><i><cgreen>") +
              EkTranslate(
                  "Move mouse cursor on a control and press F1 to get detailed info about it. If the F1 key is "
                  "captured by another application, try using Ctrl+F1, Shift+F1 or another combination.") +
              EkString("</cgreen></i></p>");
  }
  bool hasItems = false;
  for (EkXmlItem* sub : record.SubItems()) hasItems = hasItems || sub->GetName().EqualsNoCase("controlitem");
  if (record.HasAttribute("control") || hasItems) {
    // The meaning gets its heading only when a usage section follows, so a page with one section
    // of help text stays without it.
    if (!body.IsEmpty()) body = Heading("Control meaning") + body;
    if (page.hasContent) body += "<p/>";
    page.hasContent = true;
    body += Heading("General control usage") + EkString("<tr><td><justify></justify>");
    if (record.HasAttribute("control")) body += record.GetAttribute("control");
    for (EkXmlItem* sub : record.SubItems())
      if (sub->GetName().EqualsNoCase("controlitem")) body += EkFormat(EkString("<li>{0}</li>"), sub->GetText());
    body += "</td></tr>";
  }
  // The tag sets go in even when nothing was found, so the text is not empty then; test hasContent
  // instead.
  page.text = EkString(kTagSets) + body;
  return page;
}

void EkShowControlHelp(int32_t mode, EkControl* control) {
  if (control == nullptr) return;
  EkHelpPage page = EkBuildHelpPage(control);
  EkContentHandle content;
  if (page.hasContent) {
    // The unique_ptr frees the document if Parse throws; release then hands it over to the content
    // handle.
    auto document = std::make_unique<EkSTML>();
    document->Parse(page.text);
    content = EkContentHandle::FromSTML(document.release());
  } else if (mode == 1) {
    content = EkContentHandle::FromText(EkTranslate("Sorry, no help is defined for this control."),
                                        EkContentData::kDefaultTextAlignment);
  } else {
    return;
  }
  EkShowHelpText(content, page.helpControl->window, EkString());
}

void EkShowHostHelp(EkWindowClient* context, EkWindowClient* control) {
  // A client that is not an EkControl casts to null, which EkShowControlHelp ignores.
  EkShowControlHelp(context != nullptr ? 1 : 0, dynamic_cast<EkControl*>(control));
}
