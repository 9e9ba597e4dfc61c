// The stage's links of the hero's combat modes (sniper mode, the gas
// countdown, the hero in cover) and of the look-at points: what the systems
// above the characters and the world give them.
#pragma once

// Installs the links. Call once at start-up with the other stage handlers.
void InstallStageCombat();

// Once a frame after the hero's log: what the controlled hero does at a cover,
// with the scope and with his grenades, as "Combat: ..." lines.
void LogCombatPlay();
// Forgets what the log saw, the objects it watches near a blast among it:
// with the world that holds them (its objects' start and end).
void ResetCombatLog();
