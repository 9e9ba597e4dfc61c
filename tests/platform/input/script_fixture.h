// A scripted keyboard, mouse and pads, and the input object over them.
#pragma once

#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <vector>

// Installs a script with one keyboard, one mouse and one pad before a test, creates the input
// object over it and takes both down afterwards. Tests find devices with enumerate() and get them
// ready to read with open(), which records them for release. The script has to be in place before
// the input object is created.
class ScriptedInput : public ::testing::Test {
protected:
    void SetUp() override {
        piScriptInstall();
        ASSERT_EQ(piScriptAddKeyboard(), 0);
        ASSERT_EQ(piScriptAddMouse(), 0);
        PIScriptPad pad{};
        pad.name = "Test Pad";
        // 0x27 has bits 0, 1, 2 and 5 set; the bit number is the axis number the script calls use.
        pad.axesMask = 0x27; // X, Y, Z and Rz
        pad.sliders = 1;
        pad.hats = 1;
        pad.buttons = 12;
        pad.gamepad = true;
        pad.polled = true;
        pad.rumble = true;
        ASSERT_EQ(piScriptAddPad(pad), 0);
        ASSERT_EQ(piCreate(&input), PI_OK);
    }
    void TearDown() override {
        // Devices go first because each holds a reference to the input object, whose last release
        // must return 0. The loop also drops references a test added.
        for (PIDevice* d : devices) {
            while (piDeviceRelease(d) > 0) continue;
        }
        if (input) {
            EXPECT_EQ(piRelease(input), 0u);
        }
        piScriptRemove();
    }

    std::vector<PIDeviceInstance> enumerate(uint32_t devClass, uint32_t flags = PI_ENUM_ATTACHEDONLY) {
        std::vector<PIDeviceInstance> found;
        EXPECT_EQ(piEnumDevices(input, devClass,
                                [](const PIDeviceInstance* d, void* ctx) {
                                    static_cast<std::vector<PIDeviceInstance>*>(ctx)->push_back(*d);
                                    return 1;
                                },
                                &found, flags),
                  PI_OK);
        return found;
    }

    // A device of the given type, set up and acquired.
    PIDevice* open(uint32_t typeLow, PIDataFormat format, uint32_t level) {
        for (const PIDeviceInstance& d : enumerate(PI_CLASS_ALL, PI_ENUM_ALLDEVICES)) {
            if ((d.devType & 0xFF) != typeLow) continue;
            PIDevice* device = nullptr;
            EXPECT_EQ(piCreateDevice(input, d.instance, &device), PI_OK);
            if (!device) return nullptr;
            // Recorded before the set-up calls, so the device is released even if one of them
            // fails.
            devices.push_back(device);
            EXPECT_EQ(piSetDataFormat(device, format), PI_OK);
            EXPECT_EQ(piSetCooperativeLevel(device, nullptr, level), PI_OK);
            EXPECT_EQ(piAcquire(device), PI_OK);
            return device;
        }
        ADD_FAILURE() << "no device of type " << typeLow;
        return nullptr;
    }

    PIInput* input = nullptr;
    std::vector<PIDevice*> devices;
};
