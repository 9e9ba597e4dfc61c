// The launcher's dialogs as data: every control's text, list, selection and
// state, keyed by dialog and control number. The rules change this model; a
// front end (the GTK window, or a test) shows it and reports the user's
// commands back. Message boxes go through LauncherUi.
#pragma once

#include <map>
#include <string>
#include <vector>

enum LauncherDialogId : int {
  DLG_MAIN = 119,         // main window: background, the three buttons
  DLG_TABHOST = 109,      // the tab control
  DLG_VIDEO_SOUND = 112,  // first page
  DLG_CONTROLS = 113,     // second page
};

// Control numbers; the pages reuse numbers of the main window, so a control is
// always named together with its dialog.
enum : int {
  // main window
  IDC_SAVE_QUIT = 1017,
  IDC_RUN = 1018,
  IDC_QUIT_NO_SAVE = 1008,
  // tab host
  IDC_TAB = 1027,
  // video and sound page
  IDC_ADAPTER = 1011,
  IDC_RESOLUTION = 1012,
  IDC_COLOUR16 = 1014,
  IDC_COLOUR24 = 1017,
  IDC_COLOUR32 = 1018,
  IDC_Z24 = 1020,
  IDC_Z32 = 1021,
  IDC_ANTIALIASING = 1041,
  IDC_SHADOWS = 1042,
  IDC_SHADOW_DETAIL = 1031,
  IDC_VIDEO_GROUP = 1069,
  IDC_ADAPTER_LABEL = 1076,
  IDC_RESOLUTION_LABEL = 1075,
  IDC_ZDEPTH_LABEL = 1073,
  IDC_SCREENDEPTH_LABEL = 1074,
  IDC_DETAILS_GROUP = 1071,
  IDC_SOUND_DEVICE = 1028,
  IDC_SOUND_LABEL = 1072,
  IDC_SOUND_GROUP = 1070,
  IDC_SOUND_DISABLE = 1029,
  // controls page (binding buttons and labels: ControlSlotInfo)
  IDC_PROMPT = 1031,
  IDC_DEFAULTS = 1032,
};

enum class ControlKind { Button, Label, Group, Combo, Check, Radio, BindingButton };

struct DialogControl {
  ControlKind kind = ControlKind::Label;
  std::string text;
  std::vector<std::string> items;  // combo boxes
  int selected = -1;               // combo boxes: -1 none
  bool checked = false;            // check boxes and radio buttons
  bool enabled = true;
  bool visible = true;
  bool pressed = false;            // binding buttons while they capture
  bool defaultStyle = false;       // a push button drawn as the default one
};

class LauncherDialog {
 public:
  DialogControl& Add(int id, ControlKind kind) {
    DialogControl& c = controls_[id];
    c.kind = kind;
    return c;
  }
  // The control; a number the dialog lacks gives a spare control that nothing shows.
  DialogControl& operator[](int id) {
    auto it = controls_.find(id);
    return it != controls_.end() ? it->second : spare_;
  }
  const DialogControl* Find(int id) const {
    auto it = controls_.find(id);
    return it != controls_.end() ? &it->second : nullptr;
  }
  const std::map<int, DialogControl>& Controls() const { return controls_; }

 private:
  std::map<int, DialogControl> controls_;
  DialogControl spare_;
};

// What the rules ask of the window system.
class LauncherUi {
 public:
  virtual ~LauncherUi() = default;
  // A modal box with an error icon and an OK button.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
  // A modal Yes/No question; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
};
