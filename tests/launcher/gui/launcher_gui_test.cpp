// The launcher's window as a person sees it: a real X server (Xvfb), the
// program started as it is installed, screenshots of each page checked for
// the controls where the layout puts them, and clicks sent with xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/config/gameconfig.h"
#include "tools/demodata/demodata.h"
#include "launcher/core/launcher.h"
#include "launcher/gtk_window.h"
#include "launcher/layout.h"
#include "platform/os/registry.h"

extern char** environ;

namespace {

bool OnPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& out = "/dev/null",
            const std::string& err = "/dev/null") {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Runs a command to its end (at most a few seconds) and gives its output.
std::string RunCommand(const std::vector<std::string>& args, int* status = nullptr) {
  char tmpl[] = "/tmp/launcher-gui-out-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  pid_t pid = Spawn(args, tmpl);
  int st = -1;
  if (pid > 0) waitpid(pid, &st, 0);
  if (status) *status = st;
  std::ifstream f(tmpl);
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  unlink(tmpl);
  return text;
}

// Waits are generous: on a loaded machine a GTK window and a spawned program can
// take seconds to answer, and a wait that ends early costs nothing.
bool WaitFor(const std::function<bool()>& done, int ms) {
  ms *= 4;
  for (int t = 0; t < ms; t += 20) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t BigEndian(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

// A window's picture through xwd (32 bits a pixel, as Xvfb at depth 24 gives).
bool Screenshot(const std::string& window, Image* out) {
  std::string data = RunCommand({"xwd", "-silent", "-id", window});
  const uint8_t* d = reinterpret_cast<const uint8_t*>(data.data());
  if (data.size() < 100) return false;
  uint32_t headerSize = BigEndian(d), width = BigEndian(d + 16), height = BigEndian(d + 20);
  uint32_t byteOrder = BigEndian(d + 28), bpp = BigEndian(d + 44), bpl = BigEndian(d + 48);
  uint32_t colours = BigEndian(d + 76);
  size_t off = headerSize + colours * 12u;
  if (bpp != 32 || off + static_cast<size_t>(bpl) * height > data.size()) return false;
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->pixels.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = d + off + y * bpl + x * 4;
      uint32_t v = byteOrder == 0 ? (p[0] | (p[1] << 8) | (p[2] << 16)) : ((p[1] << 16) | (p[2] << 8) | p[3]);
      out->pixels[y * width + x] = v & 0xFFFFFF;
    }
  }
  return true;
}

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Pixels of the rectangle (window coordinates, a margin left out) that
// differ clearly from the colour given.
double InkFraction(const Image& img, LayoutRect r, uint32_t plain, int margin = 0) {
  int n = 0, ink = 0;
  for (int y = r.y + margin; y < r.y + r.height - margin; ++y) {
    for (int x = r.x + margin; x < r.x + r.width - margin; ++x) {
      if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
      uint32_t c = img.At(x, y);
      int d = std::max({std::abs(Channel(c, 16) - Channel(plain, 16)), std::abs(Channel(c, 8) - Channel(plain, 8)),
                        std::abs(Channel(c, 0) - Channel(plain, 0))});
      ++n;
      if (d > 32) ++ink;
    }
  }
  return n ? static_cast<double>(ink) / n : 0.0;
}

// Pixels of the rectangle brighter than the night sky behind the window.
double LightFraction(const Image& img, LayoutRect r) {
  int n = 0, light = 0;
  for (int y = r.y + 4; y < r.y + r.height - 4; ++y) {
    for (int x = r.x + 4; x < r.x + r.width - 4; ++x) {
      uint32_t c = img.At(x, y);
      ++n;
      if (Channel(c, 16) + Channel(c, 8) + Channel(c, 0) > 3 * 170) ++light;
    }
  }
  return n ? static_cast<double>(light) / n : 0.0;
}

LayoutRect OnWindow(int dialog, LayoutRect r) {
  if (dialog != DLG_MAIN) {
    r.x += kPageX;
    r.y += kPageY;
  }
  return r;
}

class LauncherWindow : public ::testing::Test {
 protected:
  static pid_t xvfb_;
  static std::string display_;
  std::string config_, install_;
  pid_t launcher_ = -1;

  static void SetUpTestSuite() {
    if (!OnPath("Xvfb") || !OnPath("xdotool") || !OnPath("xwd")) return;
    // The server picks a free display itself and writes its number to a pipe,
    // so test programs running side by side never share one.
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The read end is closed first: it may itself be descriptor 3.
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    // -noreset: by default the server resets when its last client goes (a
    // launcher that ended, an xdotool call), and a launcher started during
    // the reset finds no display and ends at once.
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
                          nullptr};
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string number;
    char c;
    while (rc == 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (rc != 0) return;
    if (number.empty()) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      return;
    }
    xvfb_ = pid;
    display_ = ":" + number;
  }
  static void TearDownTestSuite() {
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
      xvfb_ = -1;
    }
  }

  void SetUp() override {
    if (xvfb_ <= 0) GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
    char c[] = "/tmp/launcher-gui-config-XXXXXX", i[] = "/tmp/launcher-gui-install-XXXXXX";
    ASSERT_NE(mkdtemp(c), nullptr);
    ASSERT_NE(mkdtemp(i), nullptr);
    config_ = c;
    install_ = i;
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("XDG_RUNTIME_DIR", config_.c_str(), 1);  // the game's single-instance lock: ours alone
    // The stand-in game notes how it was started.
    WriteStandIn("{ echo \"args $#$*\"; echo \"dir $(pwd)\"; wc -c < QW2Config.cfg; } > started.tmp\n"
                 "mv started.tmp started.txt\n");
  }
  void WriteStandIn(const std::string& script) {
    std::ofstream game(install_ + "/QWpc");
    game << "#!/bin/sh\n" << script;
    game.close();
    chmod((install_ + "/QWpc").c_str(), 0755);
  }
  void TearDown() override {
    if (launcher_ > 0) {
      if (waitpid(launcher_, nullptr, WNOHANG) == 0) {
        kill(launcher_, SIGTERM);
        waitpid(launcher_, nullptr, 0);
      }
    }
    if (!config_.empty()) {
      std::string cmd = "rm -rf '" + config_ + "' '" + install_ + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
  }

  void RegisterInstall() {
    OSRegKey* k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductRegistryKey);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(osRegWriteString(k, "Location", install_.c_str()), 1);
    osRegCloseKey(k);
  }

  // Starts the program and gives its window's id ("" when none appeared;
  // `why` then says what became of the program).
  std::string StartLauncher(const char* title = "^Quellwick 2 Settings$", std::string* why = nullptr) {
    const std::string err = config_ + "/launcher.err";
    launcher_ = Spawn({LAUNCHER_PROGRAM}, "/dev/null", err);
    if (launcher_ <= 0) {
      if (why) *why = "the launcher could not be started";
      return "";
    }
    std::string id;
    int status = 0;
    bool ended = false;
    WaitFor([&] {
      std::string out = RunCommand({"xdotool", "search", "--onlyvisible", "--name", title});
      id = out.substr(0, out.find('\n'));
      // A launcher that has ended shows no window however long one waits.
      ended = id.empty() && waitpid(launcher_, &status, WNOHANG) == launcher_;
      return !id.empty() || ended;
    }, 10000);
    if (id.empty() && why) {
      std::ifstream f(err);
      std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      *why = ended ? "the launcher ended (status " + std::to_string(status) + "): " + text
                   : "the launcher runs but shows no window: " + text;
    }
    if (ended) launcher_ = -1;
    return id;
  }

  void Click(const std::string& window, int x, int y) {
    RunCommand({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
  }

  // A screenshot once the window shows its buttons.
  Image Shot(const std::string& window) {
    Image img;
    LayoutRect run = OnWindow(DLG_MAIN, kLayout[1].rect);
    WaitFor([&] { return Screenshot(window, &img) && img.width == kMainWidth && LightFraction(img, run) > 0.5; }, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // let the last frame settle
    Screenshot(window, &img);
    return img;
  }

  bool Exited(int ms) {
    int status = 0;
    bool done = WaitFor([&] { return waitpid(launcher_, &status, WNOHANG) == launcher_; }, ms);
    if (done) launcher_ = -1;
    return done && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
};
pid_t LauncherWindow::xvfb_ = -1;
std::string LauncherWindow::display_;

// The page's controls where the layout puts them, the hidden ones absent.
void CheckPage(const Image& img, int dialog, const std::vector<int>& hidden) {
  const uint32_t page = img.At(kPageX + 4, kPageY + kTabHeight - 60);  // plain page colour
  for (const LayoutEntry& e : kLayout) {
    if (e.dialog != dialog) continue;
    bool isHidden = std::find(hidden.begin(), hidden.end(), e.control) != hidden.end();
    double ink = InkFraction(img, OnWindow(dialog, e.rect), page);
    if (isHidden) {
      EXPECT_LT(ink, 0.01) << "control " << e.control << " should not show";
    } else {
      EXPECT_GT(ink, 0.01) << "control " << e.control << " is missing";
    }
  }
}

TEST_F(LauncherWindow, PagesShowTheirControlsAndRunStartsTheGame) {
  RegisterInstall();
  std::string why;
  std::string window = StartLauncher("^Quellwick 2 Settings$", &why);
  ASSERT_FALSE(window.empty()) << why;

  // The video and sound page; the three buttons on the picture below it.
  Image first = Shot(window);
  ASSERT_EQ(first.width, kMainWidth);
  ASSERT_EQ(first.height, kMainHeight);
  for (int i = 0; i < 3; ++i) EXPECT_GT(LightFraction(first, kLayout[i].rect), 0.5) << "main button " << i;
  CheckPage(first, DLG_VIDEO_SOUND, {IDC_SOUND_DISABLE});

  // The controls page, through its tab.
  Click(window, kTabRect.x + kTabTitleWidth + 40 + kTabTitleWidth / 2, kTabRect.y + 18);
  Image second;
  WaitFor([&] {
    second = Shot(window);
    LayoutRect forward = OnWindow(DLG_CONTROLS, kLayout[std::size(kLayout) - 1].rect);  // "Defaults"
    return InkFraction(second, forward, second.At(kPageX + 4, kPageY + kTabHeight - 60)) > 0.01;
  }, 3000);
  CheckPage(second, DLG_CONTROLS, {1061, 1062, 1067, IDC_PROMPT});

  // Rebinding with real input: Forward takes the wheel turned down (bound as
  // wheel up, the one wheel code the launcher writes), Backward the Up arrow key.
  auto centre = [&](int control) {
    for (const LayoutEntry& e : kLayout)
      if (e.dialog == DLG_CONTROLS && e.control == control) {
        LayoutRect r = OnWindow(DLG_CONTROLS, e.rect);
        Click(window, r.x + r.width / 2, r.y + r.height / 2);
      }
  };
  centre(1029);
  RunCommand({"xdotool", "click", "5"});
  centre(1049);
  RunCommand({"xdotool", "key", "Up"});

  // Run: the file is written, then the game starts from the install folder
  // with an empty command line, and the launcher ends.
  LayoutRect run = kLayout[1].rect;
  Click(window, run.x + run.width / 2, run.y + run.height / 2);
  std::string started = install_ + "/started.txt";
  ASSERT_TRUE(WaitFor([&] { return access(started.c_str(), F_OK) == 0; }, 5000)) << "the game was not started";
  std::ifstream f(started);
  std::stringstream ss;
  ss << f.rdbuf();
  char real[4096];
  ASSERT_NE(realpath(install_.c_str(), real), nullptr);
  EXPECT_EQ(ss.str(), "args 0\ndir " + std::string(real) + "\n124\n");
  GameConfig record;
  std::memset(&record, 0, sizeof record);
  EXPECT_EQ(ReadGameConfigFile((install_ + "/QW2Config.cfg").c_str(), &record), GAMECONFIG_READ_OK);
  EXPECT_EQ(record.width, 640);
  EXPECT_EQ(record.keyBindings[KEYSLOT_FORWARD], KEYCODE_WHEELUP);
  EXPECT_EQ(record.keyBindings[KEYSLOT_BACKWARD], 0x810004C8u);
  EXPECT_EQ(record.keyBindings[KEYSLOT_STRAFE_LEFT], 0x8100041Eu);
  EXPECT_TRUE(Exited(5000));
}

TEST_F(LauncherWindow, TheGameReadsTheSavedFileAndOpensTheChosenSize) {
  std::string error;
  ASSERT_TRUE(demodata::Write(install_ + "/", demodata::Options{false, {}}, &error)) << error;
  std::string game = install_ + "/QWpc.game";
  std::filesystem::copy_file(QWPC_PROGRAM, game);
  chmod(game.c_str(), 0755);
  // The stand-in notes its start, then runs the game for a few frames with a log.
  WriteStandIn("echo \"args $#$*\" > started.txt\n"
               "exec ./QWpc.game --frames 3 --fixed-frame-time 0.02 --log game.log\n");
  RegisterInstall();
  std::string why;
  std::string window = StartLauncher("^Quellwick 2 Settings$", &why);
  ASSERT_FALSE(window.empty()) << why;
  Shot(window);
  // 800 x 600: the wheel turned down over the resolution list picks the next
  // entry (no pop-up, so nothing depends on how fast it would open).
  LayoutRect list = OnWindow(DLG_VIDEO_SOUND, kLayout[7].rect);
  ASSERT_EQ(kLayout[7].control, IDC_RESOLUTION);
  RunCommand({"xdotool", "mousemove", "--window", window, std::to_string(list.x + list.width / 2),
              std::to_string(list.y + list.height / 2), "click", "5"});
  LayoutRect run = kLayout[1].rect;
  Click(window, run.x + run.width / 2, run.y + run.height / 2);
  std::string log;
  WaitFor([&] {
    std::ifstream f(install_ + "/game.log");
    log.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return log.find("GameShutdown") != std::string::npos;
  }, 15000);
  EXPECT_NE(log.find("Zarnel set screen to 800 x 600"), std::string::npos) << log;
  EXPECT_EQ(log.find("CONFIG FILE CORRUPT"), std::string::npos);
  EXPECT_TRUE(Exited(5000));
}

// Every button, check box and radio button under `widget` that is shown,
// each with its text label.
void CollectButtonLabels(GtkWidget* widget, std::vector<std::pair<GtkWidget*, GtkLabel*>>* out) {
  if (!gtk_widget_get_mapped(widget)) return;
  if (GTK_IS_BUTTON(widget)) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
    if (GTK_IS_LABEL(child)) out->push_back({widget, GTK_LABEL(child)});
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* c = children; c; c = c->next) CollectButtonLabels(GTK_WIDGET(c->data), out);
    g_list_free(children);
  }
}

// The window built in this process, in each of the five languages: on both
// pages every button shows its whole text (nothing cut off with an ellipsis)
// inside the button.
TEST_F(LauncherWindow, EveryButtonShowsItsWholeTextInEveryLanguage) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  const auto pump = [] {
    for (int i = 0; i < 20; ++i) {
      while (gtk_events_pending()) gtk_main_iteration();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  for (uint32_t language : {1031u, 1033u, 1036u, 1040u, 3082u}) {
    SCOPED_TRACE(language);
    RegisterInstall();
    OSRegKey* k = osRegCreateKey(OS_HKEY_LOCAL_MACHINE, kProductRegistryKey);
    ASSERT_NE(k, nullptr);
    ASSERT_EQ(osRegWriteDword(k, "Language", language), 1);
    osRegCloseKey(k);
    GtkLauncherWindow window;
    std::unique_ptr<DisplayAdapterSource> display = CreateGfxAdapterSource();
    std::unique_ptr<SoundDeviceSource> sound = CreateAudioDeviceSource();
    std::unique_ptr<InputDeviceSource> input = CreateGtkInputSource();
    CLauncher launcher(&window, LauncherSources{display.get(), sound.get(), input.get()},
                       [](const std::string&, const std::string&) { return false; });
    ASSERT_TRUE(launcher.CreateParts());
    ASSERT_EQ(launcher.Language(), language);
    window.Build(&launcher);
    ASSERT_TRUE(launcher.InitDialogs());
    window.Show();
    int seen = 0;
    for (int tab = 0; tab < 2; ++tab) {
      launcher.OnSelection(DLG_TABHOST, IDC_TAB, tab);
      window.Sync();
      pump();
      std::vector<std::pair<GtkWidget*, GtkLabel*>> buttons;
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* l = toplevels; l; l = l->next) CollectButtonLabels(GTK_WIDGET(l->data), &buttons);
      g_list_free(toplevels);
      for (const auto& entry : buttons) {
        GtkLabel* label = entry.second;
        const char* text = gtk_label_get_text(label);
        if (!text || !*text) continue;
        ++seen;
        EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(label))) << "cut off: \"" << text << "\"";
      }
    }
    EXPECT_GT(seen, 20) << "the buttons of both pages and the main window";
    window.Hide();
  }
}

TEST_F(LauncherWindow, WithoutAnInstallFolderItSaysSoAndEnds) {
  std::string why;
  std::string box = StartLauncher("^Quellwick 2 Settings$", &why);
  ASSERT_FALSE(box.empty()) << why;
  RunCommand({"xdotool", "windowfocus", "--sync", box});
  RunCommand({"xdotool", "key", "Return"});
  EXPECT_TRUE(Exited(5000));
  EXPECT_NE(access((install_ + "/started.txt").c_str(), F_OK), 0);
}

}  // namespace
