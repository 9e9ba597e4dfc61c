// Helpers shared by the kernel's tests.
#pragma once

#include <string>

// A fresh folder of this test process (its runtime folder lies inside it).
const std::string& testFolder();
// The whole text of a file ("" when it cannot be read).
std::string readFile(const std::string& path);
// The number of times needle occurs in text.
int countOf(const std::string& text, const std::string& needle);
