// The stage's links of the hero's combat modes (sniper mode, the gas
// countdown, the hero in cover) and of the look-at points: what the systems
// above the characters and the world give them.
#pragma once

// Installs the links. Call once at start-up with the other stage handlers.
void InstallStageCombat();
