// Where the launcher's controls stand, in pixels: the main window's client
// area (the size the background picture is drawn at), the tab control inside
// it, and each page's controls relative to the page. The window is built from
// this table, and the window test looks for the controls where it says.
#pragma once

#include "launcher/core/launcher_dialog.h"

struct LayoutRect {
  int x, y, width, height;
};

constexpr int kMainWidth = 740;
constexpr int kMainHeight = 523;

// The tab host: placed at ((main - host) / 2 - 5, (main - host) / 2 + 28).
constexpr int kTabWidth = 620;
constexpr int kTabHeight = 330;
constexpr LayoutRect kTabRect = {(kMainWidth - kTabWidth) / 2 - 5, (kMainHeight - kTabHeight) / 2 + 28, kTabWidth,
                                 kTabHeight};
// Each tab's title label is this wide (its tab is some 40 pixels wider).
constexpr int kTabTitleWidth = 180;

struct LayoutEntry {
  int dialog;
  int control;
  LayoutRect rect;  // main window: client coordinates; pages: page coordinates
};

constexpr LayoutEntry kLayout[] = {
    // main window
    {DLG_MAIN, IDC_SAVE_QUIT, {55, 474, 196, 34}},
    {DLG_MAIN, IDC_RUN, {259, 474, 236, 34}},
    {DLG_MAIN, IDC_QUIT_NO_SAVE, {503, 474, 172, 34}},
    // video and sound page
    {DLG_VIDEO_SOUND, IDC_VIDEO_GROUP, {8, 6, 356, 276}},
    {DLG_VIDEO_SOUND, IDC_ADAPTER_LABEL, {22, 28, 200, 20}},
    {DLG_VIDEO_SOUND, IDC_ADAPTER, {22, 50, 326, 30}},
    {DLG_VIDEO_SOUND, IDC_RESOLUTION_LABEL, {22, 88, 200, 20}},
    {DLG_VIDEO_SOUND, IDC_RESOLUTION, {22, 110, 200, 30}},
    {DLG_VIDEO_SOUND, IDC_SCREENDEPTH_LABEL, {22, 150, 200, 20}},
    {DLG_VIDEO_SOUND, IDC_COLOUR16, {22, 172, 90, 24}},
    {DLG_VIDEO_SOUND, IDC_COLOUR24, {122, 172, 90, 24}},
    {DLG_VIDEO_SOUND, IDC_COLOUR32, {222, 172, 90, 24}},
    {DLG_VIDEO_SOUND, IDC_ZDEPTH_LABEL, {22, 206, 200, 20}},
    {DLG_VIDEO_SOUND, IDC_Z24, {22, 228, 90, 24}},
    {DLG_VIDEO_SOUND, IDC_Z32, {122, 228, 90, 24}},
    {DLG_VIDEO_SOUND, IDC_DETAILS_GROUP, {374, 6, 232, 134}},
    {DLG_VIDEO_SOUND, IDC_ANTIALIASING, {388, 28, 200, 24}},
    {DLG_VIDEO_SOUND, IDC_SHADOWS, {388, 58, 200, 24}},
    {DLG_VIDEO_SOUND, IDC_SHADOW_DETAIL, {388, 92, 204, 30}},
    {DLG_VIDEO_SOUND, IDC_SOUND_GROUP, {374, 148, 232, 134}},
    {DLG_VIDEO_SOUND, IDC_SOUND_LABEL, {388, 170, 200, 20}},
    {DLG_VIDEO_SOUND, IDC_SOUND_DEVICE, {388, 192, 204, 30}},
    {DLG_VIDEO_SOUND, IDC_SOUND_DISABLE, {388, 230, 204, 24}},
    // controls page: labels and binding buttons in two columns of five
    {DLG_CONTROLS, 1044, {16, 18, 120, 30}},  {DLG_CONTROLS, 1029, {138, 16, 160, 34}},
    {DLG_CONTROLS, 1045, {16, 62, 120, 30}},  {DLG_CONTROLS, 1049, {138, 60, 160, 34}},
    {DLG_CONTROLS, 1046, {16, 106, 120, 30}}, {DLG_CONTROLS, 1050, {138, 104, 160, 34}},
    {DLG_CONTROLS, 1047, {16, 150, 120, 30}}, {DLG_CONTROLS, 1051, {138, 148, 160, 34}},
    {DLG_CONTROLS, 1063, {16, 194, 120, 30}}, {DLG_CONTROLS, 1052, {138, 192, 160, 34}},
    {DLG_CONTROLS, 1064, {312, 18, 128, 30}}, {DLG_CONTROLS, 1057, {442, 16, 160, 34}},
    {DLG_CONTROLS, 1048, {312, 62, 128, 30}}, {DLG_CONTROLS, 1053, {442, 60, 160, 34}},
    {DLG_CONTROLS, 1065, {312, 106, 128, 30}}, {DLG_CONTROLS, 1054, {442, 104, 160, 34}},
    {DLG_CONTROLS, 1059, {312, 146, 128, 18}}, {DLG_CONTROLS, 1068, {312, 164, 128, 18}},
    {DLG_CONTROLS, 1055, {442, 148, 160, 34}},
    {DLG_CONTROLS, 1066, {312, 194, 128, 30}}, {DLG_CONTROLS, 1056, {442, 192, 160, 34}},
    {DLG_CONTROLS, 1062, {16, 238, 120, 30}},  {DLG_CONTROLS, 1061, {138, 236, 160, 34}},
    {DLG_CONTROLS, 1067, {312, 236, 120, 34}},
    {DLG_CONTROLS, IDC_PROMPT, {20, 244, 420, 24}},
    {DLG_CONTROLS, IDC_DEFAULTS, {442, 240, 160, 34}},
};

// Where the pages start inside the main window's client area, below the tab
// titles (as the toolkit's theme draws them; within a few pixels).
constexpr int kPageX = kTabRect.x + 1;
constexpr int kPageY = kTabRect.y + 38;
