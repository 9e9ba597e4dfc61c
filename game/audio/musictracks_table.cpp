// The music track table: stream names inside "general\music" by track id.
#include "game/audio/musicmanager.h"

// The position in this list is the track id, so an entry inserted, removed or moved shifts the ids
// after it. Counting from 0, "ambient1.wav" is 42, "lv1stg1.wav" 43 and "nomusic.wav" 45, which
// are the values of kMusicTrackMenu, kMusicTrackEffects and kMusicTrackStopQuiet. A change here
// has to keep those constants and kMusicTrackCount in step; with too few names the last entries
// would be null pointers.
const char* const MusicTrackNames[kMusicTrackCount] = {
    "mu_act01_explore01.wav", "mu_act02_explore01.wav", "mu_act03_explore01.wav",
    "mu_act04_explore01.wav", "mu_act05_explore01.wav", "mu_act01_explore02.wav",
    "mu_act01_action01.wav",  "mu_act01_action02.wav",  "mu_act01_action03.wav",
    "mu_act01_action04.wav",  "mu_act02_explore02.wav", "mu_act02_action01.wav",
    "mu_act02_action02.wav",  "mu_act02_action03.wav",  "mu_act02_action04.wav",
    "mu_act02_action05.wav",  "mu_act02_action06.wav",  "mu_act03_explore02.wav",
    "mu_act03_action01.wav",  "mu_act03_action02.wav",  "mu_act03_action03.wav",
    "mu_act03_action04.wav",  "mu_act03_action05.wav",  "mu_act04_explore02.wav",
    "mu_act04_action01.wav",  "mu_act04_action02.wav",  "mu_act04_action03.wav",
    "mu_act04_action04.wav",  "mu_act04_action05.wav",  "mu_act04_action06.wav",
    "mu_act05_explore02.wav", "mu_act05_explore03.wav", "mu_act05_action01.wav",
    "mu_act05_action02.wav",  "mu_act05_action03.wav",  "mu_act05_action04.wav",
    "mu_act05_action05.wav",  "mu_act01_bossbattleloop.wav", "mu_act02_bossbattleloop.wav",
    "mu_act05_bossbattleloopcastrel.wav", "mu_act02_finalblow.wav", "mu_act04_finalblow.wav",
    "ambient1.wav",           "lv1stg1.wav",            "mu_act02_copter.wav",
    "nomusic.wav",
};
