// Animation-event keywords. Animators put text events on the frames of model
// animations; the engine raises "ANIMEVENT" with the actor instance, the node
// and the event's text. The first word of that text names what happens: this
// is the vocabulary, and the parse that turns the word into its index.
#pragma once

#include <cstdint>

// The index of a keyword in AnimEventKeyword; 0 stands for no keyword.
enum AnimEventKind : int32_t {
  ANIMEVENT_NONE = 0,
  ANIMEVENT_ATTACH = 1,
  ANIMEVENT_SCALEDATTACH = 2,
  ANIMEVENT_PERMANENTATTACH = 3,
  ANIMEVENT_DETACH = 4,
  ANIMEVENT_ATTACHANIM = 5,
  ANIMEVENT_SLOWTIME = 6,
  ANIMEVENT_NORMALTIME = 7,
  ANIMEVENT_HIDESHADOW = 8,
  ANIMEVENT_SHOWSHADOW = 9,
  ANIMEVENT_FACESWITCH = 10,
  ANIMEVENT_VALIDACTION = 11,
  ANIMEVENT_PLAYSFX = 12,
  ANIMEVENT_STOPSFX = 13,
  ANIMEVENT_FOOTSTEP = 14,
  ANIMEVENT_TEMPATTACHTO = 15,
  ANIMEVENT_REATTACH = 16,
  ANIMEVENT_STEPLEFT = 17,
  ANIMEVENT_STEPRIGHT = 18,
  ANIMEVENT_FIRE = 19,
  ANIMEVENT_FIRELOOP = 20,
  ANIMEVENT_EJECT = 21,
  ANIMEVENT_DROPCLIP = 22,
  ANIMEVENT_LEFT_FIRE = 23,
  ANIMEVENT_HIDE = 24,
  ANIMEVENT_SHOW = 25,
  ANIMEVENT_PASSTOLEFT = 26,
  ANIMEVENT_PASSTORIGHT = 27,
  ANIMEVENT_RELOAD = 28,
  ANIMEVENT_KICK = 29,
  ANIMEVENT_SWITCH = 30,
  ANIMEVENT_DRAW = 31,
  ANIMEVENT_HOLSTER = 32,
  ANIMEVENT_GRENADE = 33,
  ANIMEVENT_MOLOTOV = 34,
  ANIMEVENT_ENDOFROLL = 35,
  ANIMEVENT_WALKLEFT_T = 36,
  ANIMEVENT_WALKRIGHT_T = 37,
  ANIMEVENT_RUNLEFT_T = 38,
  ANIMEVENT_RUNRIGHT_T = 39,
  ANIMEVENT_BREAK_T = 40,
  ANIMEVENT_EXPLOSION01 = 41,
  ANIMEVENT_CUTSCENE_SPEAKER_FIRST = 42,  // ten speakers, 42-51
  ANIMEVENT_CUTSCENE_SPEAKER_LAST = 51,
  ANIMEVENT_FACE_FIRST = 52,  // sixteen face poses, "none" (52) to "u" (67)
  ANIMEVENT_FACE_LAST = 67,
  ANIMEVENT_FIRESTART = 68,
  ANIMEVENT_FIRESTOP = 69,
  ANIMEVENT_ATTACHCLIP = 70,
  ANIMEVENT_DETACHCLIP = 71,
  ANIMEVENT_COUNT = 72,
};

// The keywords, all in lower case; entry 0 is the empty text.
extern const char* const AnimEventKeyword[ANIMEVENT_COUNT];

// Parses the first word of a writable event text. Leading spaces are
// skipped, the word is cut at the next space and lower-cased in place. On a
// keyword its index is returned and the cursor moves to the text after it
// (null when the keyword ends the text); otherwise 0, with the cursor left
// where it was (the text stays cut at its first space).
int32_t ParseAnimEventKeyword(char** cursor);

// The next argument word of an event text: cuts the text at the next space
// and moves the cursor past it (null after the last word). Two spaces in a
// row give an empty word. Null when the cursor holds no text.
char* NextAnimEventWord(char** cursor);
