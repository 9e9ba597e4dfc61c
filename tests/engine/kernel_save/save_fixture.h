// Shared set-up of the save tests: the kernel's log and heap, a scratch
// folder standing in for the program folder, and helpers for its files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kernel/zkernel.h"
#include "engine/kernel/zsave.h"
#include "tools/assetkit/save_writer.h"

// The folder that stands in for the program folder (ends in '/').
const std::string &SaveFolder();
void WriteSaveFixture(const std::string &name, const assetkit::Bytes &bytes);
// The file's bytes; empty when it does not exist.
assetkit::Bytes ReadSaveFixture(const std::string &name);
bool SaveFixtureExists(const std::string &name);
// The names in the folder, sorted.
std::vector<std::string> FolderNames();

// Everything the engine logged since the last ClearLog().
std::string LogText();
void ClearLog();
inline bool LogHas(const std::string &text) { return LogText().find(text) != std::string::npos; }

// Bytes seed, seed + 1, ... of a given length.
assetkit::Bytes Payload(std::size_t size, unsigned seed = 7);

std::u16string Wide(const std::string &text);

// Base of every save test: an empty folder, an empty log and a reset request.
class SaveTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A request of `operation` on `name` with `payload` as buffer, listed.
    int StartAndList(int operation, const std::string &name, assetkit::Bytes &payload);
    // Listing entries of the last StartAndList.
    ZGameSaveFileInfo list_[64] = {};
    int count_ = 0;
};
