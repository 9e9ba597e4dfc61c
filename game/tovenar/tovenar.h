// The game's side of the level runtime: its 121 exported entity classes
// (texp_classes.h), the parameter blocks of its 41 conditions and 61 actions
// (texp_parms.h) and the registry records that bind their names.
//
// Start-up (once, before any level is read):
//   TovenarRuntimeInitialise();        // = TexpInstallGameExports() + CTRuntimeInitialise(121)
// then, as each game subsystem comes up, its handlers:
//   CTSetActionHandler("OpenDoorAction", ExecuteOpenDoorAction);
//   CTSetConditionHandler("FuncDoorIsOpen", EvaluateFuncDoorIsOpen);
// A level naming a condition or action whose handler is not installed yet
// loads normally; running it logs a warning once and does nothing.
// Shutdown: CTRuntimeShutdown().
//
// Per level, the game's world (derived from CTWorld, overriding CreateNode and
// CreateSector) reads "%s.teb" with CTWorld::ParseTETFile and ticks
// CTWorld::UpdateConditions once a frame. A node's class object tells the
// game what to build: m_class->m_typeId (EntityClassTypeId) and the property
// fields of the texp_ class (static_cast to the class of that type id).
#pragma once

#include "game/tovenar/texp_classes.h"
#include "game/tovenar/texp_parms.h"
#include "runtime/ctcondition.h"
#include "runtime/ctnodes.h"
#include "runtime/ctruntime.h"

// The number of exported entity classes (type ids 0-120).
constexpr int kTexpClassCount = 121;

// Installs the game's classes into the class table and the records of its
// conditions and actions into the two registries (handlers still none).
void TexpInstallGameExports();
// TexpInstallGameExports, then CTRuntimeInitialise(121). 1 on success.
int TovenarRuntimeInitialise();
