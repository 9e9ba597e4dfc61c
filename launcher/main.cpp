// The settings and launch program: edits the game's settings file and starts
// the game.
#include <gtk/gtk.h>

#include <cstdio>

#include "launcher/core/launcher.h"
#include "launcher/gtk_window.h"

// Connects a GTK window and the display, sound and input sources to one launcher, then runs its
// start-up steps in order, stopping at the first that fails. No display or a failed CreateParts
// exits with 1; the later checks exit with 0.
int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "launcher: there is no display to show the settings on\n");
    return 1;
  }
  // The launcher receives raw pointers to the window and the sources, so they are declared first
  // and destroyed after it.
  GtkLauncherWindow window;
  std::unique_ptr<DisplayAdapterSource> display = CreateGfxAdapterSource();
  std::unique_ptr<SoundDeviceSource> sound = CreateAudioDeviceSource();
  std::unique_ptr<InputDeviceSource> input = CreateGtkInputSource();
  CLauncher launcher(&window, LauncherSources{display.get(), sound.get(), input.get()},
                     [&window](const std::string& path, const std::string& commandLine) {
                       window.Hide();
                       return StartProcess(path, commandLine);
                     });
  if (!launcher.CreateParts()) return 1;
  if (!launcher.CheckInstalled()) return 0;
  window.Build(&launcher);
  if (!launcher.InitDialogs()) return 0;
  window.Show();
  window.Run();
  return 0;
}
