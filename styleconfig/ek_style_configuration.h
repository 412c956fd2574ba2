// The style configuration windows that EkBaseStyle::ShowConfiguration opens:
// EkBaseStyleConfiguration (the four main colours, loading and saving whole
// style libraries, presets of type "ekbasestyleconfiguration", OK and Cancel)
// and, for the textured style, EkTexturedStyleConfiguration (the list of
// available styles, the two resize factors, the main colours and presets).
// Every change is applied at once: written into the style, the definition
// read again and every window of the style refreshed. Cancel puts back the
// configuration the window opened with; ShowConfiguration answers whether
// anything was applied, Cancel included.
#pragma once

#include <vector>

#include "controls/ek_control.h"
#include "core/ek_color.h"
#include "presets/ek_preset_manager.h"
#include "streams/ek_memory_stream.h"
#include "streams/ek_xml_item.h"
#include "values/ek_value_units.h"
#include "widgets/lists/ek_list_box.h"

#include <cstdint>

class EkBaseStyle;
class EkColorSelectButton;
class EkTexturedStyle;
class EkTracker;

class EkBaseStyleConfiguration : public EkControl {
 public:
  // The style library file the user picked for loading (save false) or
  // saving, from a file dialog over window; false when none was picked.
  using FileAsker = bool (*)(EkControl* window, bool save, EkString& path);
  static FileAsker fileAsker;

  // A top-level window "EkBaseStyleConfiguration" owned by parent's window;
  // derived leaves the controls to the derived window.
  EkBaseStyleConfiguration(EkControl* parent, EkBaseStyle* style, bool derived);
  ~EkBaseStyleConfiguration() override;

  // The main colours into the definition's root, the definition read again.
  void ApplyMainColors();
  // The opening configuration back; closes with 2.
  void OnCancel();
  // Escape and every other close are Cancel: OnCancel, and false.
  bool QueryClose() override;
  // A library file read into the style; one that fails, as a library or as a
  // definition, leaves the style as it was and shows the error.
  void OnLoadDefinition();
  // The style's library written to a file through "<name>.ekpart".
  void OnSaveDefinition();

  // The preset kind "ekbasestyleconfiguration".
  bool SavePreset(EkXmlItem& preset);
  bool LoadPreset(EkXmlItem& preset);
  bool MakePresetIcon(EkXmlItem& preset, EkContentHandle& content, EkControl* control);

  EkBaseStyle* style;
  bool changed = false;
  EkPresetManagerT<EkBaseStyleConfiguration> presets;
  EkXmlItem initial{nullptr, "configuration"};
  // The style's library as it was when the window opened.
  EkMemoryStream initialLibrary;
  EkColorSelectButton* colorButtons[4] = {};

 protected:
  // The preset buttons on owner and the four labelled colour rows in a grid of owner.
  void AddMainColorRows(EkControl* owner);
  // OK ("ok", modal value 1) and Cancel ("cancel") in the layout.
  void AddOkCancel(EkLayout* layout);
  // The definition read again, changed set, the style's windows refreshed.
  // The first time, the shown windows' sizes are kept for Cancel.
  void Reload();

 private:
  // The shown windows (this one too) back at the sizes kept.
  void RestoreWindowSizes();
  struct KeptSize {
    EkControl* window;
    EkSize size;
  };
  std::vector<KeptSize> keptSizes;
  bool sizesKept = false;

  void OnColorChanged(EkOnNotifyParams& params);
  void OnCancelClick(EkOnClickParams& params);
  void OnLoadClick(EkOnClickParams& params);
  void OnSaveClick(EkOnClickParams& params);
};

class EkTexturedStyleConfiguration : public EkBaseStyleConfiguration {
 public:
  EkTexturedStyleConfiguration(EkControl* parent, EkTexturedStyle* style);

  // The selected style and both resize factors applied.
  void Apply();

  EkStringListBox* styleList = nullptr;  // "styles"
  EkString stylesDirectory;
  EkValueStepPercents resizeX;
  EkValueStepPercents resizeY;
  EkTracker* resizeXTracker = nullptr;  // "resizex"
  EkTracker* resizeYTracker = nullptr;  // "resizey"

 private:
  void OnApply(EkOnNotifyParams& params);
};

// Installs the windows above as EkBaseStyle::ShowConfiguration's answer.
void EkInstallStyleConfiguration();
