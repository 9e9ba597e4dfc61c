// The launcher's window in GTK 3: the background picture, the tab control
// with the two pages, the three buttons, and message boxes. It shows the
// launcher's dialog model and hands the user's commands back to CLauncher.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "launcher/core/launcher.h"

class GtkLauncherWindow final : public LauncherUi {
 public:
  GtkLauncherWindow() = default;
  ~GtkLauncherWindow() override;

  // Message boxes; before the window exists they have no parent.
  void ShowError(const std::string& caption, const std::string& text) override;
  bool AskYesNo(const std::string& caption, const std::string& text) override;

  // Builds the window for the launcher (not shown yet).
  void Build(CLauncher* launcher);
  // Shows the model: texts, lists, selections, states.
  void Sync();
  void Show();
  void Hide();
  // Runs until the launcher closes its window.
  void Run();

 private:
  struct Widget {
    int dialog, control;
    GtkWidget* widget;
    GtkWidget* noneRadio;  // radio groups: the hidden member that stands for "none"
    std::string shownText;
  };

  GtkWidget* MakeControl(int dialog, int control, const DialogControl& model, GtkWidget* page);
  void SyncControl(Widget& w, const DialogControl& model);
  void AfterCommand();
  static void EventHandler(GdkEvent* event, gpointer self);
  bool HandleCapture(GdkEvent* event);

  static void OnClicked(GtkWidget* widget, gpointer self);
  static void OnToggled(GtkToggleButton* button, gpointer self);
  static void OnComboChanged(GtkComboBox* combo, gpointer self);
  static void OnSwitchPage(GtkNotebook* notebook, GtkWidget* page, guint index, gpointer self);
  Widget* Find(GtkWidget* widget);

  CLauncher* launcher_ = nullptr;
  GtkWidget* window_ = nullptr;
  GtkWidget* notebook_ = nullptr;
  GtkWidget* pages_[2] = {nullptr, nullptr};
  std::map<GtkWidget*, Widget> widgets_;
  std::map<std::pair<int, int>, GtkWidget*> byControl_;
  std::map<int, GtkWidget*> radioGroups_;  // first radio of a group, keyed by group
  bool syncing_ = false;
  bool waitingForInput_ = false;
  bool running_ = false;
};

// The picture behind the dialog and the window's icon, drawn in code.
GdkPixbuf* MakeBackgroundPicture(int width, int height);
GdkPixbuf* MakeIcon(int size);

// The keyboard's keys with the names of the user's layout where it has one.
std::unique_ptr<InputDeviceSource> CreateGtkInputSource();
