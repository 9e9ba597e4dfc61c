// Names of the save protocol's states, as the status log prints them.
#include <cstdio>

#include "engine/kernel/zsave.h"

namespace {

// Indexed by state; 9 has no name.
const char* const kStateNames[35] = {
    "ZGAMESAVE_NOSTATE",
    "ZGAMESAVE_CHECKINGMEDIA",
    "ZGAMESAVE_NOMEDIA",
    "ZGAMESAVE_INVALIDMEDIA",
    "ZGAMESAVE_SELECTYN",
    "ZGAMESAVE_READINGFILESYSTEM",
    "ZGAMESAVE_UNFORMATED",
    "ZGAMESAVE_BROKENFORMATMEDIAYN",
    "ZGAMESAVE_FORMATMEDIAYN",
    nullptr,
    "ZGAMESAVE_FORMATINPROGRESS",
    "ZGAMESAVE_FORMATFAILED",
    "ZGAMESAVE_FORMATSUCCESSFUL",
    "ZGAMESAVE_MEDIAFULL",
    "ZGAMESAVE_MEDIAFULL_MANAGEYN",
    "ZGAMESAVE_SAVEYN",
    "ZGAMESAVE_SAVEINPROGRESS",
    "ZGAMESAVE_SAVEOK",
    "ZGAMESAVE_SAVEFAILED",
    "ZGAMESAVE_SAVECANCELED",
    "ZGAMESAVE_LOADYN",
    "ZGAMESAVE_LOADNOTFOUND",
    "ZGAMESAVE_LOADINPROGRESS",
    "ZGAMESAVE_LOADOK",
    "ZGAMESAVE_LOADFAILED",
    "ZGAMESAVE_LOADFAILEDCRC",
    "ZGAMESAVE_LOADCANCELED",
    "ZGAMESAVE_DAMAGEDSAVE",
    "ZGAMESAVE_DAMAGEDCARDRETRYYN",
    "ZGAMESAVE_DELETEYN",
    "ZGAMESAVE_DELETENOTFOUND",
    "ZGAMESAVE_DELETEINPROGRESS",
    "ZGAMESAVE_DELETEOK",
    "ZGAMESAVE_DELETEFAILED",
    "ZGAMESAVE_DELETECANCELED",
};

// Long enough for the longest result: 9 characters of "<unknown#", 11 for -2147483648, ">" and the
// terminator make 22. A later call for an unnamed state overwrites the text, so copy it if two
// names are needed at once.
char gUnknown[24];

}  // namespace

const char* zGameSaveStateName(int state) {
  // The range is tested before the table is read; 9, whose entry is null, and numbers such as 35
  // fall through and come back as "<unknown#9>" and "<unknown#35>".
  if (state >= 0 && state < 35 && kStateNames[state]) return kStateNames[state];
  std::snprintf(gUnknown, sizeof gUnknown, "<unknown#%d>", state);
  return gUnknown;
}
