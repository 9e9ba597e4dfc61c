/*
 * Registers the log environment during static initialisation, before main runs, and forwards log
 * reads and clears to it.
 */
#include "core_support.h"


#include "engine/kernel/zkernel.h"
#include "tests/support/log_environment.h"

namespace {

const bool kRegistered = testsupport::LogEnvironment::Register(64u << 20);

}  // namespace

std::string LogText() { return testsupport::LogEnvironment::Text(); }

void ClearLog() { testsupport::LogEnvironment::Clear(); }
