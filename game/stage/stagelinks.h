// The links between the HUD of the running stage and the code below it that
// shows or hides parts of it: the sniper scope and gas mask, the cover arrows,
// the captain's and the range instructor's subtitles.
#pragma once

void InstallStageHudLinks();
