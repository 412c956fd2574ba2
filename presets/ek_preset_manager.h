// The preset manager of one editor kind: EkPresetManagerT<T>, a member of the
// editor, applies stored presets to the edited object (its target) and steps
// to the previous or next preset of the presets file. EkPresetKind<T> is the
// one door through which presets reach the edited class.
#pragma once

#include "controls/ek_caption_button.h"
#include "controls/ek_content.h"
#include "controls/ek_control.h"
#include "core/ek_enum_tables.h"
#include "core/ek_exception.h"
#include "core/ek_formatter.h"
#include "presets/ek_preset_tree.h"
#include "presets/ek_preset_window.h"
#include "presets/ek_presets_file.h"
#include "streams/ek_xml_item.h"

#include <cstdint>
#include <type_traits>
#include <vector>

// The base the envelope graph and the step-sequencer editor share with other
// preset-keeping classes; it holds nothing.
class EkPresetBase {};

// The operations of one editor kind. T reads a preset with LoadPreset(element);
// it writes one with SavePreset(element, count, window, replace) or, lacking
// that, SavePreset(element) (a kind with neither writes nothing); it shows one with MakePresetText(element,
// content, control) or, lacking that, MakePresetIcon(element, content, control).
template <class T>
struct EkPresetKind {
  static bool Read(T* target, EkXmlItem& preset) { return target->LoadPreset(preset); }

  template <class Window>
  static bool Write(T* target, EkXmlItem& preset, int32_t count, Window* window, bool replace) {
    if constexpr (requires { target->SavePreset(preset, count, window, replace); })
      return target->SavePreset(preset, count, window, replace);
    else if constexpr (requires { target->SavePreset(preset); })
      return target->SavePreset(preset);
    else
      return false;
  }

  static bool MakeContent(T* target, EkXmlItem& preset, EkContentHandle& content, EkControl* control) {
    if constexpr (requires { target->MakePresetText(preset, content, control); })
      return target->MakePresetText(preset, content, control);
    else
      return target->MakePresetIcon(preset, content, control);
  }
};

template <class T>
class EkPresetManagerT : public EkPresetManagerBase {
 public:
  class PresetWindow;
  // One folder node type serves every kind.
  using PresetTree = EkPresetTree;

  EkPresetManagerT() = default;
  ~EkPresetManagerT() override {
    if (ownsWindow) delete presetWindow;
  }

  // A new preset window for this manager, owned by anchor's window; an owned
  // earlier one is deleted first. The new window is shown and returned.
  PresetWindow* OpenPresetWindow(EkControl* anchor) {
    auto* window = new PresetWindow(this, anchor);
    if (ownsWindow) delete presetWindow;
    presetWindow = window;
    window->Show(anchor);
    return window;
  }

  // Hands the preset, unpacked first when it is stored packed, to the kind's
  // reader. True when the reader applied it: OnPresetLoaded is then posted
  // with the target as sender and the owner re-laid out. The stored element is
  // not changed; a damaged packed preset throws before the reader is called.
  bool ApplyPreset(EkXmlItem& preset) {
    bool applied;
    if (IsPacked(preset)) {
      EkXmlItem plain;
      ReadPackedPreset(preset, plain);
      applied = EkPresetKind<T>::Read(target, plain);
    } else {
      applied = EkPresetKind<T>::Read(target, preset);
    }
    if (!applied) return false;
    PresetApplied(Sender());
    return true;
  }

  // Applies the preset step (+1 or -1) places from the current one, reading
  // the file afresh and wrapping around. False when the file is missing,
  // unreadable or damaged, or holds no preset; the current preset then stays.
  // It moves once ApplyPreset has returned, also when the reader said no; an
  // exception of ApplyPreset passes through and leaves it.
  bool LoadAdjacentPreset(int32_t step) {
    EkXmlItem document(nullptr, typeName + "presets");
    EkPresetList list;
    int32_t index = -1;
    EkXmlItem* preset = FindAdjacentPreset(document, list, step, index);
    if (preset == nullptr) return false;
    ApplyPreset(*preset);
    currentPreset = index;
    return true;
  }

  // Click handlers of the "presetnext" and "presetprevious" caption buttons.
  void OnNextPreset(EkOnItemParams<EkCaptionButton*>&) { LoadAdjacentPreset(1); }
  void OnPreviousPreset(EkOnItemParams<EkCaptionButton*>&) { LoadAdjacentPreset(-1); }
  // Click handlers of the "presetbutton": the preset window at once, or the
  // preset menu first and the window when its "Edit" entry was chosen.
  void OnPresetButton(EkOnItemParams<EkCaptionButton*>& params) { OpenPresetWindow(params.sender); }
  void OnPresetButtonMenu(EkOnItemParams<EkCaptionButton*>& params) {
    if (ShowPresetMenu(params.sender, EkTranslate("Shows a preset editor providing additional features."),
                       EkTranslate("Closes this menu.")))
      OpenPresetWindow(params.sender);
  }

  // The presets at the top of the file as a menu at anchor, each shown by the
  // kind's content maker (its answer ignored), then "Edit" and "Close" with
  // the given descriptions. A chosen preset is applied (the current preset
  // stays); true when "Edit" was chosen or the file is missing or unreadable,
  // false otherwise.
  bool ShowPresetMenu(EkControl* anchor, const EkString& editText, const EkString& closeText) {
    EkXmlItem document(nullptr, typeName + "presets");
    try {
      if (!ReadPresetsFile(document)) return true;
    } catch (const EkException&) {
      return true;
    }
    std::vector<EkPresetMenuEntry> entries;
    std::vector<EkXmlItem*> presets;
    for (EkXmlItem* sub : document.SubItems()) {
      if (sub->GetName().CompareNoCase("preset") != 0) continue;
      EkContentHandle content = EkContentHandle::Create();
      if constexpr (
          requires(T * t) { t->MakePresetText(*sub, content, anchor); } ||
          requires(T * t) { t->MakePresetIcon(*sub, content, anchor); })
        if (target != nullptr) EkPresetKind<T>::MakeContent(target, *sub, content, anchor);
      entries.push_back({content, static_cast<int32_t>(presets.size())});
      presets.push_back(sub);
    }
    const int32_t chosen = menuRunner(anchor, entries, editText, closeText);
    if (chosen == kPresetMenuEdit) return true;
    if (chosen >= 0 && static_cast<size_t>(chosen) < presets.size()) ApplyPreset(*presets[chosen]);
    return false;
  }

  // The caption buttons "presetbutton" (the translated "Presets" beside the
  // "process" icon withText, else the icon alone; its click opens the menu
  // withMenu, else the window), "presetprevious" and "presetnext" (set apart
  // from the buttons after it), appended to ownerControl's caption buttons in
  // this order, not saved with the state, each with its help text.
  void CreatePresetButtons(EkControl* ownerControl, bool withText, bool withMenu) {
    auto add = [&](const char* name, const EkContentHandle& content, const char* help) {
      auto* button = new EkCaptionButton(name, content, false, EkValueRef<uint8_t>(uint8_t{0}));
      ownerControl->AddCaptionButton(button);
      button->SetHelpText(EkTranslate(help));
      return button;
    };
    presetButton =
        add("presetbutton",
            withText ? EkContentHandle::FromTextAndStdIcon(EkTranslate("Presets"), EkStdIcon::Process, 1)
                     : EkContentHandle::FromStdIcon(EkStdIcon::Process, 0),
            "<name>Presets button</name> displays a window where you can load and manage available presets.");
    if (withMenu)
      presetButton->OnItemClick.Connect(this, &EkPresetManagerT::OnPresetButtonMenu);
    else
      presetButton->OnItemClick.Connect(this, &EkPresetManagerT::OnPresetButton);
    add("presetprevious", EkContentHandle::FromStdIcon(EkStdIcon::Left, 0),
        "<name><img icon=left> button</name> loads previous preset.")
        ->OnItemClick.Connect(this, &EkPresetManagerT::OnPreviousPreset);
    EkCaptionButton* next = add("presetnext", EkContentHandle::FromStdIcon(EkStdIcon::Right, 0),
                                "<name><img icon=right> button</name> loads next preset.");
    next->OnItemClick.Connect(this, &EkPresetManagerT::OnNextPreset);
    next->flags |= EkCaptionButton::Separated;
  }

  T* target = nullptr;                      // the edited object; not owned
  EkCaptionButton* presetButton = nullptr;  // the button bar's "presetbutton"; not owned
  PresetWindow* presetWindow = nullptr;     // the preset window opened last
  bool ownsWindow = true;                   // whether the manager owns presetWindow

 private:
  EkObject* Sender() const {
    if constexpr (std::is_convertible_v<T*, EkObject*>)
      return target;
    else
      return nullptr;
  }
};

// The preset window of one kind: the shared window with the kind's row
// routine and its apply.
template <class T>
class EkPresetManagerT<T>::PresetWindow : public EkPresetWindowBase {
 public:
  PresetWindow(EkPresetManagerT* presetManager, EkControl* owner)
      : EkPresetWindowBase(presetManager, owner), kindManager(presetManager) {
    SelectCurrentPreset();
  }

  EkPresetManagerT* kindManager;  // not owned

 protected:
  // A kind without a row routine lists nothing.
  bool MakeRowContent(EkXmlItem& preset, EkContentHandle& content) override {
    if constexpr (
        requires(T * t) { t->MakePresetText(preset, content, this); } ||
        requires(T * t) { t->MakePresetIcon(preset, content, this); })
      return kindManager->target != nullptr && EkPresetKind<T>::MakeContent(kindManager->target, preset, content, this);
    else
      return false;
  }
  void ApplyPreset(EkXmlItem& preset) override { kindManager->ApplyPreset(preset); }
  bool WritePreset(EkXmlItem& preset, int32_t count, bool replace) override {
    return kindManager->target != nullptr && EkPresetKind<T>::Write(kindManager->target, preset, count, this, replace);
  }
};
