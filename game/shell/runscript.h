// Scripted runs: a text file of steps that stands in for the player, read with
// the program's "--script FILE" option. One step a line, run in order as the
// frames pass ('#' starts a comment):
//   wait TEXT    until the run's log (--log) gets a line holding TEXT, after
//                what the previous wait found
//   frames N     let N frames pass
//   key NAME     press a key for one frame (RETURN, ESCAPE, SPACE, UP, DOWN,
//                LEFT, RIGHT, F10, LSHIFT, W, A, S, D, R, a scan code such as
//                0x1C, or the mouse buttons MOUSE1 to MOUSE3)
//   hold NAME    press a key and keep it down (the next steps run at once)
//   release NAME let a held key go
//   mouse DX DY  move the mouse by DX, DY for one frame
//   shot FILE    keep the next drawn frame as a BMP file in the program's folder
//                (a plain name: no folders)
//   draw off|on  leave the frames undrawn (the game runs as ever, faster) until
//                "draw on"; a shot's frame is drawn all the same
// The keyboard and the mouse are the script's for the whole run. A script that
// cannot be read, or a step it does not know, stops the start-up with a message.
#pragma once

// Reads the script and makes the input the script's; before the engine starts.
// 1 when it was read (or none was given); 0 with a one-line reason otherwise.
int RunScriptLoad(const char* path, char* error, int errorSize);
// Whether a step waits on the log: such a script needs the run's log (--log),
// without which it would wait for ever.
bool RunScriptWaitsOnLog();
// The run's log file, which the waits read (after the log is opened).
void RunScriptSetLog(const char* nativePath);
// At the start of every frame, before the input is read: runs the steps due.
void RunScriptBeginFrame();
// After the frame is drawn: takes the screenshot a step asked for.
void RunScriptEndFrame();
// Closes the log reader (before the engine shuts down).
void RunScriptStop();
