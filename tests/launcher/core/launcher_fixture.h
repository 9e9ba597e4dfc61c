// Fakes for the launcher's rules: a window system that records its boxes and
// answers questions from a script, adapters and sound devices from lists, and
// a folder of its own for the registry store and the install folder.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "launcher/core/launcher.h"
#include "launcher/core/launcher_strings.h"
#include "platform/os/registry.h"

// Errors and questions go into the same list in the order they appear, so a test that counts boxes
// counts both; the question flag tells them apart.
struct FakeUi : LauncherUi {
  struct Box {
    std::string caption, text;
    bool question;
  };
  // Making another launcher does not empty this list. A test that runs several launchers clears it
  // between them.
  std::vector<Box> boxes;
  std::deque<bool> answers;  // Yes/No, in order; Yes when none is left
  void ShowError(const std::string& caption, const std::string& text) override {
    boxes.push_back({caption, text, false});
  }
  bool AskYesNo(const std::string& caption, const std::string& text) override {
    boxes.push_back({caption, text, true});
    if (answers.empty()) return true;
    bool a = answers.front();
    answers.pop_front();
    return a;
  }
};

struct FakeAdapters : DisplayAdapterSource {
  bool available = true;
  std::vector<DisplayAdapterInfo> adapters;
  bool Enumerate(std::vector<DisplayAdapterInfo>* out) override {
    // On failure the caller's list is left as it was.
    if (!available) return false;
    *out = adapters;
    return true;
  }
  // An adapter with the given sizes in 16 bits (R5G6B5) and 32 bits (X8R8G8B8).
  static DisplayAdapterInfo Adapter(const char* name, uint32_t id, std::vector<std::pair<int, int>> sizes16,
                                    std::vector<std::pair<int, int>> sizes32) {
    DisplayAdapterInfo a;
    a.description = name;
    // Only the first field differs between fake adapters, so tests recognise an adapter by data1
    // alone.
    a.guid = ConfigGuid{id, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    // The third value of a mode is its pixel format: 23 marks the 16-bit sizes and 22 the 32-bit
    // ones. A size offered in both depths is listed twice.
    for (auto& s : sizes16) a.modes.push_back({uint32_t(s.first), uint32_t(s.second), 23});
    for (auto& s : sizes32) a.modes.push_back({uint32_t(s.first), uint32_t(s.second), 22});
    return a;
  }
};

struct FakeSound : SoundDeviceSource {
  bool available = true;
  std::vector<SoundDeviceInfo> devices;
  std::vector<ProbeResult> probes;  // per device; opened when missing
  bool Load() override { return available; }
  std::vector<SoundDeviceInfo> Enumerate() override { return devices; }
  // A device is found by its id, and its place in the list picks the result. The list of results
  // may be shorter than the list of devices: with one result, only the first device can be made to
  // fail.
  ProbeResult Probe(const SoundDeviceInfo& d) override {
    for (size_t i = 0; i < devices.size(); ++i)
      if (IsSameGuid(devices[i].guid, d.guid) && i < probes.size()) return probes[i];
    return kOpened;
  }
  static SoundDeviceInfo Device(const char* name, uint32_t id) { return {true, ConfigGuid{id, 0, 0, {1}}, name}; }
};

struct FakeInput : InputDeviceSource {
  bool available = true;
  std::vector<Key> keys;
  // Starts with the whole standard keyboard; a test can change the list before the launcher is
  // made.
  FakeInput() {
    for (int i = 0; i < kStandardKeyboardCount; ++i) keys.push_back({kStandardKeyboard[i].scanCode, kStandardKeyboard[i].name});
  }
  bool Init() override { return available; }
  std::vector<Key> KeyboardKeys() override { return keys; }
};

// A fresh configuration folder (the registry store) and install folder.
class LauncherTest : public ::testing::Test {
 protected:
  std::string config, install;
  FakeUi ui;
  FakeAdapters adapters;
  FakeSound sound;
  FakeInput input;
  // Each attempt is recorded before startSucceeds decides the outcome, so a failed start appears
  // here too.
  std::vector<std::pair<std::string, std::string>> started;  // path, command line
  bool startSucceeds = true;
  // The launcher holds pointers to the fakes above. Members are destroyed in reverse order, so it
  // has to stay declared after them.
  std::unique_ptr<CLauncher> launcher;

  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own
  // terminator. If it fails, the result is an empty string.
  static std::string TempFolder(const char* tag) {
    std::string t = std::string("/tmp/launcher-") + tag + "-XXXXXX";
    std::vector<char> buf(t.begin(), t.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? buf.data() : "";
  }
  void SetUp() override {
    config = TempFolder("config");
    install = TempFolder("install");
    // This moves the registry store into the test's own folder, so it must come before the first
    // key is written or read.
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // Tests choose a resolution by its place in these lists, so their order matters: at 32 bits,
    // entry 2 is 1024 x 768 and entry 3 is 1280 x 960. The second adapter has no 16-bit mode at
    // all.
    adapters.adapters = {FakeAdapters::Adapter("Software Adapter", 0x1111, {{640, 480}, {800, 600}},
                                               {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}}),
                         FakeAdapters::Adapter("Second Adapter", 0x2222, {}, {{1024, 768}})};
    sound.devices = {{false, ConfigGuid{}, "Default", }, FakeSound::Device("Speakers", 0xA1),
                     FakeSound::Device("Headphones", 0xA2)};
  }
  void TearDown() override {
    launcher.reset();
    std::string cmd = "rm -rf '" + config + "' '" + install + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
  // An empty location or a negative language means that the value is not written. It does not
  // erase one from an earlier call, so repeated calls on the same root add up.
  void Register(uint32_t root, const std::string& location, int language = -1) {
    OSRegKey* k = osRegCreateKey(root, kProductRegistryKey);
    ASSERT_NE(k, nullptr);
    if (!location.empty()) {
      ASSERT_EQ(osRegWriteString(k, "Location", location.c_str()), 1);
    }
    if (language >= 0) {
      ASSERT_EQ(osRegWriteDword(k, "Language", static_cast<uint32_t>(language)), 1);
    }
    osRegCloseKey(k);
  }
  // The previous launcher is destroyed here, and references to it or its record are then invalid.
  // The dialogs are not started yet, so a test can first prepare the file or check the
  // installation.
  CLauncher& Make() {
    launcher = std::make_unique<CLauncher>(&ui, LauncherSources{&adapters, &sound, &input},
                                           [this](const std::string& path, const std::string& args) {
                                             started.push_back({path, args});
                                             return startSucceeds;
                                           });
    EXPECT_TRUE(launcher->CreateParts());
    return *launcher;
  }
  // Registered, made and its dialogs started.
  CLauncher& Start() {
    // No language is registered, so the launcher uses English and its texts can be compared with
    // En.
    Register(OS_HKEY_LOCAL_MACHINE, install);
    CLauncher& l = Make();
    EXPECT_TRUE(l.CheckInstalled());
    EXPECT_TRUE(l.InitDialogs());
    return l;
  }
  std::string FilePath() const { return install + "/QW2Config.cfg"; }
  // A missing file gives an empty list, the same as an empty file.
  std::vector<uint8_t> FileBytes() const {
    std::ifstream f(FilePath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  void WriteFile(const std::vector<uint8_t>& bytes) const {
    std::ofstream f(FilePath(), std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::string En(int number) const { return LocalisedString(LAUNCHER_ENGLISH, number); }
};
