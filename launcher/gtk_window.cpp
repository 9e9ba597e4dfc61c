// The launcher's GTK window.
#include "launcher/gtk_window.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "launcher/core/launcher_strings.h"
#include "launcher/layout.h"

namespace {

// "&Run" becomes "_Run" (a literal '_' doubles, "&&" is a plain '&').
std::string Mnemonic(const std::string& text) {
  // For example "Save && &Run" becomes "Save & _Run": the doubled sign is consumed as a pair, the
  // single one turns into GTK's mnemonic mark.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// The radio buttons of one choice share a group.
int RadioGroup(int control) { return control == IDC_Z24 || control == IDC_Z32 ? 2 : 1; }

// Null means the layout has no place for the control; MakeControl then creates no widget for it.
const LayoutRect* RectOf(int dialog, int control) {
  for (const LayoutEntry& e : kLayout)
    if (e.dialog == dialog && e.control == control) return &e.rect;
  return nullptr;
}

// A button's text is read whole in every language: one too wide for the
// button's width is drawn a little smaller, and failing that over two lines;
// only what even that cannot hold is cut (with an ellipsis rather than
// pushing into the neighbour).
void FitButtonLabel(GtkWidget* button, int width) {
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(button));
  if (!GTK_IS_LABEL(child)) return;
  GtkLabel* label = GTK_LABEL(child);
  gtk_label_set_ellipsize(label, PANGO_ELLIPSIZE_END);
  // Scaling and wrapping from an earlier text are undone first, so a new, shorter text is measured
  // at full size again.
  gtk_label_set_attributes(label, nullptr);
  gtk_label_set_line_wrap(label, FALSE);
  gtk_label_set_lines(label, -1);
  // Measures the whole button, padding included. Ellipsizing lowers only a label's minimum width,
  // so the natural width still tells how much room the full text needs.
  const auto fits = [&] {
    int natural = 0;
    gtk_widget_get_preferred_width(button, nullptr, &natural);
    return natural <= width;
  };
  if (fits()) return;
  for (double scale : {0.9, 0.8}) {
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_scale_new(scale));
    gtk_label_set_attributes(label, attrs);
    // The label holds its own reference to the list, so the local one is dropped on each pass.
    pango_attr_list_unref(attrs);
    if (fits()) return;
  }
  // The 0.8 scale from the last pass is still set here, so the two lines use the smaller type.
  gtk_label_set_line_wrap(label, TRUE);
  gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD);
  gtk_label_set_lines(label, 2);
  gtk_label_set_justify(label, GTK_JUSTIFY_CENTER);
}

class GtkInputSource final : public InputDeviceSource {
 public:
  // Succeeds only with a display whose default seat has both a keyboard and a pointer, since a
  // binding can come from either.
  bool Init() override {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return seat && gdk_seat_get_keyboard(seat) && gdk_seat_get_pointer(seat);
  }

  std::vector<Key> KeyboardKeys() override {
    std::vector<Key> keys;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    for (int i = 0; i < kStandardKeyboardCount; ++i) {
      Key k{kStandardKeyboard[i].scanCode, kStandardKeyboard[i].name};
      // Letters and digits are named as the user's layout prints them.
      GdkKeymapKey* entries = nullptr;
      guint* keyvals = nullptr;
      gint n = 0;
      uint32_t evdev = LinuxKeyFromScanCode(k.scanCode);
      // GDK's hardware keycodes are the Linux key codes plus 8, so key 30 is looked up as 38;
      // HandleCapture subtracts the same 8. A key without a Linux code, or without an entry in the
      // keymap, keeps its standard name.
      if (keymap && evdev &&
          gdk_keymap_get_entries_for_keycode(keymap, evdev + 8, &entries, &keyvals, &n) && n > 0) {
        gunichar c = gdk_keyval_to_unicode(keyvals[0]);
        if (c && g_unichar_isalnum(c)) {
          // Zero-filled because g_unichar_to_utf8 writes no terminator; it writes at most 6 bytes,
          // so a zero always follows them.
          char utf8[8] = {0};
          g_unichar_to_utf8(g_unichar_toupper(c), utf8);
          k.name = utf8;
        }
      }
      // Both arrays belong to the caller and are fetched anew for each key. g_free accepts null,
      // which covers a lookup that was skipped or failed.
      g_free(entries);
      g_free(keyvals);
      keys.push_back(k);
    }
    return keys;
  }
};

}  // namespace

std::unique_ptr<InputDeviceSource> CreateGtkInputSource() { return std::make_unique<GtkInputSource>(); }

GtkLauncherWindow::~GtkLauncherWindow() {
  // The installed handler holds a pointer to this object, so GTK's normal dispatch is restored
  // before anything is torn down.
  gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr, nullptr);
  // Drops the references that MakeControl took on the hidden radio buttons, which no container
  // owns.
  for (auto& g : radioGroups_) g_object_unref(g.second);
  if (window_) gtk_widget_destroy(window_);
}

void GtkLauncherWindow::ShowError(const std::string& caption, const std::string& text) {
  GtkWindow* parent = window_ && gtk_widget_get_visible(window_) ? GTK_WINDOW(window_) : nullptr;
  // The text goes in as an argument to "%s", so a percent sign inside it is shown and not read as
  // a format.
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

bool GtkLauncherWindow::AskYesNo(const std::string& caption, const std::string& text) {
  GtkWindow* parent = window_ && gtk_widget_get_visible(window_) ? GTK_WINDOW(window_) : nullptr;
  GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, "%s",
                                          text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), caption.c_str());
  // gtk_dialog_run spins its own main loop, so events keep passing through EventHandler while the
  // question is open.
  int answer = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  // Closing the box without an answer gives another response code and so counts as no.
  return answer == GTK_RESPONSE_YES;
}

// Creates the widget for one control, connects its signal and places it on the page. Texts, states
// and list entries are left to SyncControl. The entry in widgets_ is what lets a signal handler
// get from the GtkWidget back to the dialog and control numbers.
GtkWidget* GtkLauncherWindow::MakeControl(int dialog, int control, const DialogControl& model, GtkWidget* page) {
  const LayoutRect* rect = RectOf(dialog, control);
  if (!rect) return nullptr;
  GtkWidget* w = nullptr;
  GtkWidget* none = nullptr;
  switch (model.kind) {
    case ControlKind::Button:
      w = gtk_button_new();
      gtk_button_set_use_underline(GTK_BUTTON(w), TRUE);
      g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), this);
      break;
    case ControlKind::BindingButton:
      // Unlike the other buttons this one gets no underline handling, so a "_" in its text appears
      // as it is; SyncControl accordingly sets the text without Mnemonic.
      w = gtk_toggle_button_new();
      g_signal_connect(w, "clicked", G_CALLBACK(OnClicked), this);
      break;
    case ControlKind::Label:
      w = gtk_label_new("");
      gtk_label_set_xalign(GTK_LABEL(w), 0.0f);
      gtk_label_set_ellipsize(GTK_LABEL(w), PANGO_ELLIPSIZE_END);
      break;
    case ControlKind::Group:
      w = gtk_frame_new("");
      break;
    case ControlKind::Combo: {
      w = gtk_combo_box_text_new();
      GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
      // A size request is only a minimum in GTK, so a long entry would widen the box beyond its
      // layout rectangle. Letting the cells ellipsize from 8 characters keeps the natural width
      // small.
      for (GList* c = cells; c; c = c->next)
        g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", 8, nullptr);
      g_list_free(cells);
      g_signal_connect(w, "changed", G_CALLBACK(OnComboChanged), this);
      break;
    }
    case ControlKind::Check:
      w = gtk_check_button_new();
      gtk_button_set_use_underline(GTK_BUTTON(w), TRUE);
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
      break;
    case ControlKind::Radio: {
      int group = RadioGroup(control);
      auto it = radioGroups_.find(group);
      if (it == radioGroups_.end()) {
        // A member that is never shown stands for "none of them".
        GtkWidget* hidden = gtk_radio_button_new(nullptr);
        // The hidden button is never put in a container that would own it, so its floating
        // reference is taken over here and held until the destructor.
        g_object_ref_sink(hidden);
        it = radioGroups_.emplace(group, hidden).first;
      }
      none = it->second;
      // Joining the hidden button's group makes the visible ones exclude each other, and also lets
      // Sync clear them all by activating the hidden one.
      w = gtk_radio_button_new_from_widget(GTK_RADIO_BUTTON(none));
      gtk_button_set_use_underline(GTK_BUTTON(w), TRUE);
      g_signal_connect(w, "toggled", G_CALLBACK(OnToggled), this);
      break;
    }
  }
  gtk_widget_set_size_request(w, rect->width, rect->height);
  gtk_fixed_put(GTK_FIXED(page), w, rect->x, rect->y);
  widgets_[w] = Widget{dialog, control, w, none, ""};
  byControl_[{dialog, control}] = w;
  return w;
}

// Sets up the window from the outside in: frame, background, notebook, then the controls. The
// launcher's dialogs must already hold their controls, because a layout entry without a model gets
// no widget. Nothing is shown until Show.
void GtkLauncherWindow::Build(CLauncher* launcher) {
  launcher_ = launcher;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), launcher->Text(TXT_TITLE).c_str());
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  // Only the three buttons end the program.
  gtk_window_set_deletable(GTK_WINDOW(window_), FALSE);
  // Returning TRUE stops GTK's default reaction to a close request, which would destroy the window
  // while window_ still points to it.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                     return TRUE;
                   }), nullptr);
  gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  // A binding button waits for any key, button or wheel turn over the window.
  gtk_widget_add_events(window_, GDK_KEY_PRESS_MASK | GDK_BUTTON_PRESS_MASK | GDK_SCROLL_MASK |
                                     GDK_SMOOTH_SCROLL_MASK);
  GdkPixbuf* icon = MakeIcon(64);
  gtk_window_set_icon(GTK_WINDOW(window_), icon);
  // The window keeps its own reference to the icon, so the local one is released.
  g_object_unref(icon);

  GtkWidget* overlay = gtk_overlay_new();
  gtk_widget_set_size_request(overlay, kMainWidth, kMainHeight);
  GdkPixbuf* picture = MakeBackgroundPicture(kMainWidth, kMainHeight);
  // The picture is the overlay's main child, and the container added next lies on top of it, so
  // the controls are drawn over the background.
  gtk_container_add(GTK_CONTAINER(overlay), gtk_image_new_from_pixbuf(picture));
  g_object_unref(picture);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
  gtk_container_add(GTK_CONTAINER(window_), overlay);

  notebook_ = gtk_notebook_new();
  gtk_widget_set_size_request(notebook_, kTabRect.width, kTabRect.height);
  gtk_fixed_put(GTK_FIXED(fixed), notebook_, kTabRect.x, kTabRect.y);
  const DialogControl& tabs = launcher->Dialog(DLG_TABHOST)[IDC_TAB];
  for (int i = 0; i < 2; ++i) {
    pages_[i] = gtk_fixed_new();
    GtkWidget* title = gtk_label_new(i < static_cast<int>(tabs.items.size()) ? tabs.items[i].c_str() : "");
    gtk_widget_set_size_request(title, kTabTitleWidth, -1);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook_), pages_[i], title);
  }
  // Connected after the pages are added, because adding the first page already makes it current
  // and would otherwise report a tab change.
  g_signal_connect(notebook_, "switch-page", G_CALLBACK(OnSwitchPage), this);

  for (const LayoutEntry& e : kLayout) {
    const DialogControl* model = launcher->Dialog(e.dialog).Find(e.control);
    if (!model) continue;
    // Controls of the main dialog lie directly on the window, those of DLG_VIDEO_SOUND on the
    // first page and those of the remaining dialogs on the second.
    GtkWidget* parent = e.dialog == DLG_MAIN ? fixed : pages_[e.dialog == DLG_VIDEO_SOUND ? 0 : 1];
    MakeControl(e.dialog, e.control, *model, parent);
  }
  // From here on GDK hands the application's events to EventHandler, which passes on to GTK
  // whatever a waiting binding does not take.
  gdk_event_handler_set(EventHandler, this, nullptr);
}

void GtkLauncherWindow::SyncControl(Widget& w, const DialogControl& m) {
  GtkWidget* g = w.widget;
  gtk_widget_set_visible(g, m.visible);
  gtk_widget_set_sensitive(g, m.enabled);
  // Texts are compared with what was last shown, so relabelling and the costly fitting happen only
  // on a change.
  bool textChanged = w.shownText != m.text;
  switch (m.kind) {
    case ControlKind::Button:
    case ControlKind::Check:
    case ControlKind::Radio:
      if (textChanged) {
        gtk_button_set_label(GTK_BUTTON(g), Mnemonic(m.text).c_str());
        if (const LayoutRect* rect = RectOf(w.dialog, w.control)) FitButtonLabel(g, rect->width);
      }
      if (m.kind != ControlKind::Button) {
        // GTK does not let the active radio button of a group be switched off directly. An
        // unchecked radio is therefore skipped here; it goes off when another one, or the hidden
        // one in Sync, is switched on.
        if (m.checked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g), TRUE);
        else if (m.kind == ControlKind::Check) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g), FALSE);
      }
      break;
    case ControlKind::BindingButton:
      if (textChanged) {
        gtk_button_set_label(GTK_BUTTON(g), m.text.c_str());
        if (const LayoutRect* rect = RectOf(w.dialog, w.control)) FitButtonLabel(g, rect->width);
      }
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g), m.pressed);
      break;
    case ControlKind::Label:
      if (textChanged) gtk_label_set_text_with_mnemonic(GTK_LABEL(g), Mnemonic(m.text).c_str());
      break;
    case ControlKind::Group:
      if (textChanged) gtk_frame_set_label(GTK_FRAME(g), m.text.c_str());
      break;
    case ControlKind::Combo: {
      GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(g);
      // A copy of the entries last shown hangs on the widget itself. The list is rebuilt only when
      // the model's entries differ from it, and GObject deletes the copy when it is replaced or
      // the widget goes away.
      const auto* shown = static_cast<std::vector<std::string>*>(g_object_get_data(G_OBJECT(g), "items"));
      if (!shown || *shown != m.items) {
        gtk_combo_box_text_remove_all(combo);
        for (const std::string& item : m.items) gtk_combo_box_text_append_text(combo, item.c_str());
        g_object_set_data_full(G_OBJECT(g), "items", new std::vector<std::string>(m.items),
                               [](gpointer p) { delete static_cast<std::vector<std::string>*>(p); });
      }
      // A selection of -1 leaves the box with no active entry. Set after the rebuild, since
      // removing the entries also loses the selection.
      gtk_combo_box_set_active(GTK_COMBO_BOX(g), m.selected);
      break;
    }
  }
  w.shownText = m.text;
}

// Copies the whole model into the widgets, in one direction only. It can be called at any time;
// before Build it does nothing.
void GtkLauncherWindow::Sync() {
  if (!launcher_ || !window_) return;
  // The setters below emit the same signals as a user's click. While this flag is set the handlers
  // return at once; otherwise each refresh would come back to the launcher as a command.
  syncing_ = true;
  for (auto& entry : widgets_) {
    Widget& w = entry.second;
    const DialogControl* m = launcher_->Dialog(w.dialog).Find(w.control);
    if (m) SyncControl(w, *m);
  }
  // A choice with none of its buttons checked shows none checked.
  for (auto& g : radioGroups_) {
    // The visible buttons of a group are recognised by their noneRadio pointer, and their state is
    // read from the model, not from the widgets.
    bool any = false;
    for (auto& entry : widgets_) {
      const Widget& w = entry.second;
      if (w.noneRadio == g.second && launcher_->Dialog(w.dialog)[w.control].checked) any = true;
    }
    if (!any) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.second), TRUE);
  }
  const DialogControl& tabs = launcher_->Dialog(DLG_TABHOST)[IDC_TAB];
  for (int i = 0; i < 2 && i < static_cast<int>(tabs.items.size()); ++i) {
    GtkWidget* title = gtk_notebook_get_tab_label(GTK_NOTEBOOK(notebook_), pages_[i]);
    if (GTK_IS_LABEL(title) && tabs.items[i] != gtk_label_get_text(GTK_LABEL(title)))
      gtk_label_set_text(GTK_LABEL(title), tabs.items[i].c_str());
  }
  gtk_notebook_set_current_page(GTK_NOTEBOOK(notebook_), launcher_->CurrentTab());
  syncing_ = false;
}

void GtkLauncherWindow::Show() {
  // gtk_widget_show_all also shows controls the model marks as invisible, so Sync has to follow it
  // to hide them again.
  gtk_widget_show_all(window_);
  Sync();
}

void GtkLauncherWindow::Hide() {
  if (!window_) return;
  // Hiding only queues work for the display, so the loop after it handles the pending events and
  // the window is gone before the caller continues.
  gtk_widget_hide(window_);
  while (gtk_events_pending()) gtk_main_iteration();
}

void GtkLauncherWindow::Run() {
  // A launcher that closed before the loop began would leave nobody to end it, so the loop is not
  // entered.
  if (launcher_->Closed()) return;
  running_ = true;
  gtk_main();
  running_ = false;
}

// Follows each command given to the launcher: it takes over whether a binding is now awaited,
// shows the changed model, and ends the program's loop once the launcher has closed.
void GtkLauncherWindow::AfterCommand() {
  waitingForInput_ = launcher_->Capturing();
  Sync();
  if (launcher_->Closed()) {
    gtk_widget_hide(window_);
    // gtk_main_quit needs a running main loop; running_ is true only while Run is inside gtk_main.
    if (running_) gtk_main_quit();
  }
}

GtkLauncherWindow::Widget* GtkLauncherWindow::Find(GtkWidget* widget) {
  auto it = widgets_.find(widget);
  return it != widgets_.end() ? &it->second : nullptr;
}

void GtkLauncherWindow::OnClicked(GtkWidget* widget, gpointer self) {
  auto* me = static_cast<GtkLauncherWindow*>(self);
  Widget* w = me->Find(widget);
  // Activating a toggle button from SyncControl also emits "clicked", hence the check of syncing_
  // here.
  if (me->syncing_ || !w) return;
  me->launcher_->OnCommand(w->dialog, w->control);
  me->AfterCommand();
}

void GtkLauncherWindow::OnToggled(GtkToggleButton* button, gpointer self) {
  auto* me = static_cast<GtkLauncherWindow*>(self);
  Widget* w = me->Find(GTK_WIDGET(button));
  if (me->syncing_ || !w) return;
  // A radio button reports the one that goes off too; only the new choice counts.
  if (GTK_IS_RADIO_BUTTON(button) && !gtk_toggle_button_get_active(button)) return;
  me->launcher_->OnCommand(w->dialog, w->control);
  me->AfterCommand();
}

void GtkLauncherWindow::OnComboChanged(GtkComboBox* combo, gpointer self) {
  auto* me = static_cast<GtkLauncherWindow*>(self);
  Widget* w = me->Find(GTK_WIDGET(combo));
  if (me->syncing_ || !w) return;
  // The index is -1 when no entry is active, and it is passed on unchanged.
  me->launcher_->OnSelection(w->dialog, w->control, gtk_combo_box_get_active(combo));
  me->AfterCommand();
}

void GtkLauncherWindow::OnSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer self) {
  auto* me = static_cast<GtkLauncherWindow*>(self);
  // Sync sets the current page itself, which emits this signal too; only a change made by the user
  // may reach the launcher.
  if (me->syncing_ || !me->launcher_) return;
  me->launcher_->OnSelection(DLG_TABHOST, IDC_TAB, static_cast<int>(index));
  me->AfterCommand();
}

// While a binding button waits, the next key, mouse button or wheel turn is
// the binding; other clicks and key presses are dropped, so nothing else
// happens until it is bound.
bool GtkLauncherWindow::HandleCapture(GdkEvent* event) {
  uint8_t keys[256] = {};
  int mouse = MOUSE_EVENT_NONE;
  switch (event->type) {
    case GDK_KEY_PRESS: {
      // Turns the hardware keycode back into a Linux key code: 9 becomes 1. Codes below 8 become 0
      // instead of wrapping round to a huge number.
      uint8_t scan = ScanCodeFromLinuxKey(event->key.hardware_keycode >= 8 ? event->key.hardware_keycode - 8u : 0u);
      // A key without a scan code leaves the whole array zero, yet the capture still goes on to
      // OnCaptureInput below.
      if (scan) keys[scan] = 0x80;
      break;
    }
    case GDK_BUTTON_PRESS:
      // GDK counts the middle button as 2 and the right one as 3, so these two change places: the
      // right button becomes BUTTON2, the middle one BUTTON3.
      mouse = event->button.button == 1   ? MOUSE_EVENT_BUTTON1
              : event->button.button == 3 ? MOUSE_EVENT_BUTTON2
              : event->button.button == 2 ? MOUSE_EVENT_BUTTON3
                                          : MOUSE_EVENT_NONE;
      // Further buttons are swallowed without ending the wait.
      if (mouse == MOUSE_EVENT_NONE) return true;
      break;
    case GDK_SCROLL: {
      double dx = 0, dy = 0;
      GdkScrollDirection dir = event->scroll.direction;
      // Smooth scrolling reports distances, not a direction, so the sign of dy decides: -1 is up,
      // 1 is down. With dy at 0, as in a purely sideways movement, the direction stays smooth and
      // the event is dropped.
      if (dir == GDK_SCROLL_SMOOTH && gdk_event_get_scroll_deltas(event, &dx, &dy))
        dir = dy < 0 ? GDK_SCROLL_UP : dy > 0 ? GDK_SCROLL_DOWN : GDK_SCROLL_SMOOTH;
      if (dir == GDK_SCROLL_UP || dir == GDK_SCROLL_DOWN) mouse = MOUSE_EVENT_WHEEL;  // either way: wheel up
      else return true;
      break;
    }
    // GDK sends the double and triple press in addition to the ordinary presses. They are dropped
    // along with the releases, such as that of the click that started the wait.
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_RELEASE:
      return true;
    default:
      // Everything else, such as redrawing, goes on to GTK, so the window stays alive during the
      // wait.
      return false;
  }
  waitingForInput_ = false;  // a question may follow; its buttons must work
  // The launcher gets either one marked key or one mouse event; AfterCommand then asks it whether
  // it is still capturing, so it can keep the wait going.
  launcher_->OnCaptureInput(keys, mouse);
  AfterCommand();
  return true;
}

void GtkLauncherWindow::EventHandler(GdkEvent* event, gpointer self) {
  auto* me = static_cast<GtkLauncherWindow*>(self);
  // A true result means the event was used up and must not reach the widgets, where Space, for
  // instance, would also press the focused button.
  if (me->waitingForInput_ && me->HandleCapture(event)) return;
  gtk_main_do_event(event);
}
