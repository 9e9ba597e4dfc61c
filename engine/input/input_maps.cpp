// Input maps and channels: creating them, binding codes, and the per-frame
// computation of every channel's value, edge and repeat.
#include "engine/input/input_internal.h"
#include "engine/kernel/zkernel.h"
#include "engine/kernel/zresource.h"

#include <cfloat>
#include <cstdarg>
#include <cstring>

namespace {

// Keeps input maps in a circular, doubly linked list and turns the codes bound to their channels
// into values, edges and repeats. Each map is one heap block, a header followed by a fixed array
// of channels, and the links are heap references rather than pointers. ziUpdate polls the devices,
// steps the random generator and then walks the list, passing each bound channel to updateChannel,
// which works out the value first and the press state from it. Readings go through
// zGetBindingValue, where a forced random value can replace the device's. The list head and the
// focus map are the state the functions share.
constexpr const char* kMapOwner = "Input Map";
// Channels start at the first 8-byte boundary after the 28-byte header, so
// that their 64-bit tick fields are aligned.
constexpr unsigned int kChannelsOffset = 32;

uint32_t gFirstMap;       // heap reference of the first map of the circular list
// While this is set, ziUpdate passes over every other map, whose channels then keep their last
// values, edges and times.
ZInputMap* gFocusMap;

ZInputMap* mapAt(uint32_t ref) { return static_cast<ZInputMap*>(zkHeapFromRef(ref)); }

// An unset tick rate counts as 1000 per second, so that the repeat times derived from it do not
// come out as 0.
int64_t ticksPerSecond() { return zkTicksPerSecond > 0 ? zkTicksPerSecond : 1000; }

// Moves value towards target by at most step.
int32_t approach(int32_t value, int32_t target, int32_t step) {
  // The sum is made in 64 bits so that it cannot overflow before it is clamped: value 90, target
  // 100 and step 25 give 115, which becomes 100.
  int64_t v = value;
  if (v < target) {
    v += step;
    if (v > target) v = target;
  } else if (v > target) {
    v -= step;
    if (v < target) v = target;
  }
  return static_cast<int32_t>(v);
}

int32_t targetOf(const ZInputChannel& ch, int32_t v) {
  // The product needs 64 bits; a reading of full scale gives exactly the channel's range, and the
  // division truncates towards zero.
  return static_cast<int32_t>(static_cast<int64_t>(ch.range) * v / ZINPUT_FULLSCALE);
}

// Digital AND of codes [first, count) of a binding; 1 when there are none.
bool modifiersHeld(const ZInputChannel& ch, const ZInputBinding& b, uint32_t first) {
  if (b.count <= first) return true;
  uint32_t all = 0xFFFFFFFFu;
  for (uint32_t i = first; i < b.count && i < 6; ++i) {
    // A code whose read leaves v alone counts as not held, because v starts at 0 and clears the
    // AND.
    int32_t v = 0;
    zGetBindingValue(&ch, b.codes[i], ZINPUT_READDIGITAL, &v);
    all &= static_cast<uint32_t>(v);
  }
  return all != 0;
}

// Bindings are alternatives, while the codes inside one binding must be held together. The first
// binding that holds decides, so the value is either the full range or 0.
void updateDigital(ZInputChannel& ch) {
  ch.value = 0;
  for (int i = 0; i < ch.bindingCount && i < 6; ++i) {
    const ZInputBinding& b = ch.bindings[i];
    // Without this flag a binding with no readable code would count as held, since its AND would
    // still be all ones.
    bool anyRead = false;
    uint32_t all = 0xFFFFFFFFu;
    for (uint32_t c = 0; c < b.count && c < 6; ++c) {
      int32_t v = 0;
      if (zGetBindingValue(&ch, b.codes[c], ZINPUT_READDIGITAL, &v)) {
        anyRead = true;
        all &= static_cast<uint32_t>(v);
      }
    }
    if (anyRead && all != 0) {
      ch.value = ch.range;
      return;
    }
  }
}

// Sets the value from a target; the negative flag of code 0 turns the
// target round before the rise step applies, so that a stepped channel
// settles instead of changing sign every update.
void driveTowards(ZInputChannel& ch, int32_t target, uint32_t code0) {
  if (code0 & ZINPUT_NEGATIVE) target = -target;
  // A rise step of 0 means the value jumps straight to the target.
  ch.value = ch.riseStep ? approach(ch.value, target, ch.riseStep) : target;
}

// Types 2-4; returns whether a binding was active.
bool updateAnalogue(ZInputChannel& ch) {
  // Without a rise step the value is rebuilt from 0 each update. With one, the last value must
  // survive as the starting point for approach; after release it then drops only by the fall step,
  // or stays where it is if that is 0.
  if (ch.riseStep == 0) ch.value = 0;
  for (int i = 0; i < ch.bindingCount && i < 6; ++i) {
    const ZInputBinding& b = ch.bindings[i];
    if (ch.type == ZINPUTCHANNEL_ANALOGUE) {
      // Code 0 carries the value in this type, so the modifiers start at code 1. A modifier that
      // is not held ends the search for the whole channel, so the order of bindings matters.
      if (!modifiersHeld(ch, b, 1)) return false;
      int32_t v = 0;
      if (zGetBindingValue(&ch, b.codes[0], ZINPUT_READABSOLUTE, &v) && v != 0) {
        driveTowards(ch, targetOf(ch, v), b.codes[0]);
        return true;
      }
      continue;
    }
    // In the axis types code 1 is the negative input, so the modifiers start at code 2.
    if (!modifiersHeld(ch, b, 2)) return false;
    // The device bits are masked out because setChannelDevice writes them into empty codes too; a
    // code 1 with nothing else set still means there is no negative input, and code 0 supplies
    // both directions.
    if ((b.codes[1] & ~ZINPUT_DEVICEMASK) == 0) {
      int32_t v = 0;
      if (zGetBindingValue(&ch, b.codes[0], ch.type, &v) && v != 0) {
        driveTowards(ch, targetOf(ch, v), b.codes[0]);
        return true;
      }
      continue;
    }
    int32_t positive = 0, negative = 0;
    // A failed read counts as 0, so that either direction works without the other.
    if (!zGetBindingValue(&ch, b.codes[0], ch.type, &positive)) positive = 0;
    if (!zGetBindingValue(&ch, b.codes[1], ch.type, &negative)) negative = 0;
    int32_t v = positive - negative;
    // Opposite inputs of equal strength cancel out, and the next binding gets its chance.
    if (v == 0) continue;
    int32_t target = targetOf(ch, v);
    if (b.codes[0] & ZINPUT_NEGATIVE) target = -target;
    if (ch.riseStep == 0) {
      ch.value = target;
    } else {
      // Snapping drops the old value before the step when the direction reverses: from -80 towards
      // 100 with step 10, the result is 10 instead of -70.
      if ((ch.mode & ZINPUTMODE_SNAPREVERSE) && ((target > 0 && ch.value < 0) || (target <= 0 && ch.value > 0)))
        ch.value = 0;
      ch.value = approach(ch.value, target, ch.riseStep);
    }
    return true;
  }
  return false;
}

void updateChannel(ZInputChannel& ch, float dt, int64_t now) {
  if (ch.type == ZINPUTCHANNEL_DIGITAL) {
    updateDigital(ch);
  } else {
    bool active = updateAnalogue(ch);
    // Only a channel with no active binding falls back towards 0, so rise and fall never both
    // apply in one update.
    if (!active && ch.fallStep != 0) ch.value = approach(ch.value, 0, ch.fallStep);
  }
  // This must come before the zero test below: a suppressed channel then counts as idle, and an
  // input still held when the hold-off runs out starts a new press.
  if (ch.holdOff > 0) {
    ch.value = 0;
    --ch.holdOff;
  }
  if (ch.value == 0) {
    // Reaching 0 is what arms the next press, also after ziResetChannel has set the count to 2.
    ch.pressCount = 0;
    ch.idleTime += dt;
    ch.heldTime = 0.0f;
    ++ch.idleUpdates;
    ch.edge = 0;
    return;
  }
  ch.idleUpdates = 0;
  ch.heldTime += dt;
  ch.idleTime = 0.0f;
  if (ch.mode & ZINPUTMODE_ONESHOT) {
    ++ch.pressCount;
    ch.edge = ch.pressCount == 1 ? 1 : 0;
    // The zero set here does not end the press, because the idle test above has already run. An
    // input held for three updates gives the value once, then 0 twice, until it is released.
    if (ch.pressCount >= 2) ch.value = 0;
  } else if (ch.mode & ZINPUTMODE_REPEAT) {
    // In repeat mode the press count is a state: 0 is a new press, 1 waits for the delay, 3 waits
    // for the interval, and 2, set by ziResetChannel, stays silent until release. With a delay of
    // 333 ticks and an interval of 50, edges come at 0, 333 and 383 at the earliest.
    switch (ch.pressCount) {
    case 0:
      ch.repeatStart = now;
      ch.pressCount = 1;
      ch.edge = 1;
      break;
    case 1:
    case 3: {
      int64_t wait = ch.pressCount == 1 ? ch.repeatDelay : ch.repeatInterval;
      if (now - ch.repeatStart < wait) {
        ch.edge = 0;
        // Between repeats this type keeps its value and only the edge goes to 0; other types show
        // both for just the one update.
        if (ch.type != ZINPUTCHANNEL_AXISHOLD) ch.value = 0;
      } else {
        // The next wait runs from this update, not from the moment the repeat was due, so a late
        // update does not cause a burst of repeats.
        ch.repeatStart = now;
        ch.pressCount = 3;
        ch.edge = 1;
      }
      break;
    }
    default:
      ch.value = 0;
      ch.edge = 0;
      break;
    }
  } else {
    ++ch.pressCount;
    ch.edge = ch.pressCount == 1 ? 1 : 0;
  }
}

// With swap set, only codes now on oldDevice move; otherwise all six codes of each binding are
// rewritten, empty ones included. Flags, scale and key number are kept.
void setChannelDevice(ZInputChannel& ch, uint32_t device, bool swap, uint32_t oldDevice) {
  for (int i = 0; i < ch.bindingCount && i < 6; ++i) {
    for (uint32_t& code : ch.bindings[i].codes) {
      if (swap && ((code & ZINPUT_DEVICEMASK) >> ZINPUT_DEVICESHIFT) != oldDevice) continue;
      code = (code & ~ZINPUT_DEVICEMASK) | ((device & 0xF) << ZINPUT_DEVICESHIFT);
    }
  }
}

}  // namespace

ZInputChannel* ziMapChannels(ZInputMap* map) {
  return map ? static_cast<ZInputChannel*>(zkHeapFromRef(map->channelsRef)) : nullptr;
}

ZInputMap* ziChannelMap(const ZInputChannel* channel) {
  return channel ? mapAt(channel->mapRef) : nullptr;
}

ZInputMap* ziCreateMap(int count) {
  if (count < 0) count = 0;
  // The size is worked out in 64 bits so that a count too large for the 32-bit allocation size is
  // caught below instead of wrapping.
  const uint64_t size = kChannelsOffset + static_cast<uint64_t>(count) * sizeof(ZInputChannel);
  if (size > 0xFFFFFFFFull) {
    zkPrintf("ziCreateMap: ERROR - Out of memory\n");
    return nullptr;
  }
  unsigned int bytes = static_cast<unsigned int>(size);
  void* block = zkHeapAllocDebug(bytes, "input", __LINE__, ZHEAPCAT_USER | ZHEAPFLAG_MALLOC, kMapOwner);
  if (!block) {
    zkPrintf("ziCreateMap: ERROR - Out of memory\n");
    return nullptr;
  }
  uint32_t ref = zkHeapRef(block);
  if (ref == 0) {
    // Maps are linked by heap references: outside the heap they cannot be.
    zkHeapFree(block);
    zkPrintf("ziCreateMap: ERROR - Out of memory\n");
    return nullptr;
  }
  // A zeroed map is enabled and empty, and ziCreateChannel relies on a zeroed channel reading as
  // free.
  std::memset(block, 0, bytes);
  auto* map = static_cast<ZInputMap*>(block);
  map->channelsRef = ref + kChannelsOffset;
  map->capacity = count;
  if (gFirstMap == 0) {
    // A lone map links to itself, so walks never meet an empty link and ziDestroyMap can recognise
    // the last map.
    map->nextRef = map->prevRef = ref;
    gFirstMap = ref;
  } else {
    ZInputMap* first = mapAt(gFirstMap);
    // The new map goes in just before the first, at the end of the circle, so maps are updated in
    // the order they were created. The old last map must be looked up before first->prevRef is
    // overwritten.
    ZInputMap* last = mapAt(first->prevRef);
    map->nextRef = gFirstMap;
    map->prevRef = first->prevRef;
    last->nextRef = ref;
    first->prevRef = ref;
  }
  return map;
}

// The channels live in the same block, so every channel pointer taken from this map ends with it.
void ziDestroyMap(ZInputMap* map) {
  if (!map) return;
  uint32_t ref = zkHeapRef(map);
  if (gFocusMap == map) gFocusMap = nullptr;
  if (map->nextRef == ref) {
    gFirstMap = 0;
  } else {
    mapAt(map->prevRef)->nextRef = map->nextRef;
    mapAt(map->nextRef)->prevRef = map->prevRef;
    if (gFirstMap == ref) gFirstMap = map->nextRef;
  }
  zkHeapFree(map);
}

// Each pass destroys the current head; ziDestroyMap moves gFirstMap on and sets it to 0 with the
// last map, which ends the loop.
void ziDestroyAllMaps() {
  while (gFirstMap != 0) ziDestroyMap(mapAt(gFirstMap));
  gFocusMap = nullptr;
}

ZInputChannel* ziCreateChannel(ZInputMap* map, const char* name, int32_t type, uint32_t mode, int32_t range,
                               int32_t riseStep, int32_t fallStep) {
  if (!map) return nullptr;
  if (map->used >= map->capacity) {
    zkPrintf("ziCreateChannel: ERROR - Map is full\n");
    return nullptr;
  }
  ZInputChannel* channels = ziMapChannels(map);
  // The first free slot is taken, so a slot given up by ziDeleteChannel is used again and an old
  // pointer to it may then refer to a different channel.
  for (int i = 0; i < map->capacity; ++i) {
    ZInputChannel& ch = channels[i];
    if (ch.type != ZINPUTCHANNEL_FREE) continue;
    std::memset(ch.name, 0, sizeof ch.name);
    // strncpy adds no terminator to a name that fills its limit; the cleared last byte provides
    // it.
    if (name) std::strncpy(ch.name, name, sizeof ch.name - 1);
    ch.type = type;
    ch.mode = mode;
    ch.range = range != 0 ? range : ZINPUT_FULLSCALE;
    ch.riseStep = riseStep;
    ch.fallStep = fallStep;
    ch.value = 0;
    ch.edge = 0;
    ch.bindingCount = 0;
    ch.pressCount = 0;
    ch.idleUpdates = 0;
    ch.heldTime = 0.0f;
    ch.idleTime = 0.0f;
    ch.holdOff = 0;
    ch.mapRef = zkHeapRef(map);
    // The defaults are a third and a twentieth of a second: 333 and 50 ticks at 1000 ticks per
    // second.
    ch.repeatDelay = static_cast<int32_t>(ticksPerSecond() / 3);
    ch.repeatInterval = static_cast<int32_t>(ticksPerSecond() / 20);
    ++map->used;
    return &ch;
  }
  zkPrintf("ziCreateChannel: ERROR - Map is full\n");
  return nullptr;
}

void ziDeleteChannel(ZInputChannel* channel) {
  // Ignoring a channel that is already free keeps the map's used count from dropping twice for one
  // slot.
  if (!channel || channel->type == ZINPUTCHANNEL_FREE) return;
  channel->type = ZINPUTCHANNEL_FREE;
  if (ZInputMap* map = ziChannelMap(channel)) --map->used;
}

void ziClearChannelBindings(ZInputChannel* channel) {
  if (channel) channel->bindingCount = 0;
}

void ziClearMap(ZInputMap* map) {
  if (!map) return;
  map->used = 0;
  std::memset(ziMapChannels(map), 0, static_cast<size_t>(map->capacity) * sizeof(ZInputChannel));
}

int ziBindInput(ZInputChannel* channel, uint32_t code, uint32_t secondCode) {
  if (!channel) return 0;
  auto deviceOf = [](uint32_t c) { return (c & ZINPUT_DEVICEMASK) >> ZINPUT_DEVICESHIFT; };
  if (deviceOf(code) == ZINPUT_PADS01 || deviceOf(secondCode) == ZINPUT_PADS01) {
    for (uint32_t pad = 0; pad < 2; ++pad) {
      auto onPad = [pad](uint32_t c) {
        // A code of 0 means no input and stays 0 instead of gaining a pad number.
        return c == 0 ? 0u : (c & ~ZINPUT_DEVICEMASK) | (pad << ZINPUT_DEVICESHIFT);
      };
      ziBindInput(channel, onPad(code), onPad(secondCode));
    }
    return 1;
  }
  if (channel->bindingCount >= 6) {
    zkPrintError("ziBindInput: Channel '%.15s' is full\n", channel->name);
    return 0;
  }
  ZInputBinding& b = channel->bindings[channel->bindingCount];
  std::memset(&b, 0, sizeof b);
  b.codes[0] = code;
  b.codes[1] = secondCode;
  // The count stays 1 even with a second code, since that one is the negative input of an axis and
  // not a modifier; modifiersHeld therefore finds nothing to check.
  b.count = 1;
  int32_t first = 0, second = 0;
  zGetBindingValue(channel, code, channel->type, &first);
  zGetBindingValue(channel, secondCode, channel->type, &second);
  channel->value = first | second;
  ++channel->bindingCount;
  return 1;
}

int ziBindMultiInput(ZInputChannel* channel, int count, ...) {
  if (!channel || count < 0) return 0;
  if (channel->bindingCount >= 6) {
    zkPrintf("ziBindMultiInput: ERROR - Channel is full\n");
    return 0;
  }
  const bool axis = channel->type == ZINPUTCHANNEL_AXIS || channel->type == ZINPUTCHANNEL_AXISHOLD;
  // An axis moves its codes up one place to leave room for the negative
  // input, so it holds one code fewer.
  if (count > 6 || (axis && count > 5)) {
    zkPrintf("ziBindMultiInput: ERROR - Too many inputs\n");
    return 0;
  }
  ZInputBinding& b = channel->bindings[channel->bindingCount];
  std::memset(&b, 0, sizeof b);
  va_list args;
  va_start(args, count);
  // Each argument is read as a uint32_t, so callers must pass exactly count values of that type.
  for (int i = 0; i < count; ++i) b.codes[i] = va_arg(args, uint32_t);
  va_end(args);
  b.count = static_cast<uint32_t>(count);
  // The value is seeded from the present readings, the last nonzero one winning. This runs before
  // the shift below, while the codes still lie in argument order.
  for (int i = 0; i < count; ++i) {
    int32_t v = 0;
    zGetBindingValue(channel, b.codes[i], channel->type, &v);
    if (v != 0) channel->value = v;
  }
  if (axis) {
    // Copying from the top down keeps codes from being overwritten before they move: A, B, C with
    // count 3 becomes A, 0, B, C with count 4.
    for (int i = count; i > 1; --i) b.codes[i] = b.codes[i - 1];
    b.codes[1] = 0;
    if (count >= 2) b.count = static_cast<uint32_t>(count + 1);
  }
  ++channel->bindingCount;
  return 1;
}

void ziEnableMap(ZInputMap* map, int enable) {
  if (!map) return;
  if (enable) {
    map->flags &= ~ZINPUTMAP_DISABLED;
    return;
  }
  map->flags |= ZINPUTMAP_DISABLED;
  ZInputChannel* channels = ziMapChannels(map);
  for (int i = 0; i < map->used && i < map->capacity; ++i) channels[i].value = 0;
}

int ziResetMap(ZInputMap* map) {
  if (!map) return 0;
  ZInputChannel* channels = ziMapChannels(map);
  for (int i = 0; i < map->capacity; ++i) channels[i].value = 0;
  // The result is the number of slots, free ones included; edges, press counts and times are left
  // alone.
  return map->capacity;
}

void ziResetChannel(ZInputChannel* channel) {
  if (!channel) return;
  channel->value = 0;
  channel->edge = 0;
  // A count of 2 is past the first press in every mode, so an input still held gives no new edge
  // until the value has been 0 once.
  channel->pressCount = 2;
  channel->heldTime = 0.0f;
  channel->idleUpdates = 0;
  channel->idleTime = 0.0f;
}

void ziSuppressChannel(ZInputChannel* channel, int updates) {
  if (!channel) return;
  // The count goes down only when the channel is updated, so it stands still while the map is
  // disabled or another map has the focus.
  channel->holdOff = updates;
  channel->value = 0;
}

void ziSetChannelRepeat(ZInputChannel* channel, int delayMs, int intervalMs) {
  if (!channel) return;
  // The rate is cut to whole ticks per millisecond first: at 1,000,000 ticks per second that is
  // 1000, and a delay of 250 ms becomes 250,000 ticks.
  int64_t perMs = ticksPerSecond() / 1000;
  channel->repeatDelay = static_cast<int32_t>(perMs * delayMs);
  channel->repeatInterval = static_cast<int32_t>(perMs * intervalMs);
}

void ziSetChannelRepeatRate(ZInputChannel* channel, int delayMs, int perSecond) {
  if (!channel) return;
  int64_t perMs = ticksPerSecond() / 1000;
  channel->repeatDelay = static_cast<int32_t>(perMs * delayMs);
  // A rate of 0 would divide by zero: it means no repeat beyond the first.
  channel->repeatInterval = perSecond > 0 ? static_cast<int32_t>(ticksPerSecond() / perSecond) : INT32_MAX;
}

int ziGetBindingInfo(ZInputMap* map, int number, char16_t* name, uint32_t* firstCode, uint32_t* secondCode) {
  if (!map || number < 0 || number >= map->used || number >= map->capacity) return 0;
  const ZInputChannel& ch = ziMapChannels(map)[number];
  if (name) {
    char text[16];
    std::memcpy(text, ch.name, sizeof text);
    text[15] = '\0';
    zkNarrowToWide(name, text);
  }
  uint32_t* outs[2] = {firstCode, secondCode};
  for (int which = 0; which < 2; ++which) {
    if (!outs[which]) continue;
    *outs[which] = 0;
    for (int i = 0; i < ch.bindingCount && i < 6; ++i) {
      uint32_t code = ch.bindings[i].codes[which];
      // Only plain key numbers pass, not codes with device or flag bits. A code of 0 passes too,
      // so a binding without a second code ends that search with 0.
      if (code <= 161) {
        *outs[which] = code;
        break;
      }
    }
  }
  return 1;
}

// Passing null lets every enabled map update again.
void ziSetFocusMap(ZInputMap* map) { gFocusMap = map; }

ZInputMap* ziGetFocusMap() { return gFocusMap; }

int zGetBindingValue(const ZInputChannel* channel, uint32_t code, int readingType, int32_t* value) {
  int32_t dummy;
  if (!value) value = &dummy;
  int result = zReadInputCode(code, readingType, value);
  if (channel) {
    int32_t forced = zRandomForcedValue(channel, code);
    if (forced != 0) {
      // A forced value follows the reading type: full scale for digital, its magnitude for
      // absolute, otherwise signed. The 64-bit type keeps the negation and the scaling from
      // overflowing.
      int64_t v = readingType == ZINPUT_READDIGITAL ? ZINPUT_FULLSCALE
                  : readingType == ZINPUT_READABSOLUTE ? (forced < 0 ? -static_cast<int64_t>(forced) : forced)
                                                       : forced;
      uint32_t scale = (code & ZINPUT_SCALEMASK) >> ZINPUT_SCALESHIFT;
      // The scale is a percentage and 0 stands for 100: a forced -1000 read as absolute at scale
      // 50 gives 500.
      if (scale == 0) scale = 100;
      *value = static_cast<int32_t>(v * scale / 100);
    }
  }
  return result;
}

int ziUpdate(float elapsedSeconds) {
  // Polling and the random step come before any channel is read, and they run even when there are
  // no maps.
  zPollInputDevices();
  zUpdateRandomInput();
  if (gFirstMap == 0) return 0;
  // One clock reading serves all channels, so their repeats are timed against the same moment.
  int64_t now = ziClock();
  uint32_t ref = gFirstMap;
  do {
    ZInputMap* map = mapAt(ref);
    // The step to the next map must come before the continue statements, which jump to the loop
    // test; otherwise a skipped map would be visited forever.
    ref = map->nextRef;
    if (map->flags & ZINPUTMAP_DISABLED) continue;
    if (gFocusMap && gFocusMap != map) continue;
    // The minimum is rebuilt each update: it is 0 while any bound channel is active and stays
    // FLT_MAX if the map has none to update.
    map->shortestIdle = FLT_MAX;
    ZInputChannel* channels = ziMapChannels(map);
    for (int i = 0; i < map->capacity; ++i) {
      ZInputChannel& ch = channels[i];
      if (ch.type == ZINPUTCHANNEL_FREE || ch.bindingCount == 0) continue;
      updateChannel(ch, elapsedSeconds, now);
      if (ch.idleTime < map->shortestIdle) map->shortestIdle = ch.idleTime;
    }
  } while (ref != gFirstMap && gFirstMap != 0);
  return 0;
}

int ziSetMapDevice(ZInputMap* map, int device) {
  if (!map) return 0;
  int visited = 0;
  ZInputChannel* channels = ziMapChannels(map);
  for (int i = 0; i < map->capacity; ++i) {
    if (channels[i].type == ZINPUTCHANNEL_FREE) continue;
    setChannelDevice(channels[i], static_cast<uint32_t>(device), false, 0);
    visited += channels[i].bindingCount;
  }
  // This counts the bindings visited, not the codes changed.
  return visited;
}

int ziSetChannelDevice(ZInputChannel* channel, int device) {
  if (!channel) return 0;
  setChannelDevice(*channel, static_cast<uint32_t>(device), false, 0);
  return channel->bindingCount;
}

int ziSwapMapDevice(ZInputMap* map, int oldDevice, int newDevice) {
  if (!map) return 0;
  int visited = 0;
  ZInputChannel* channels = ziMapChannels(map);
  for (int i = 0; i < map->capacity; ++i) {
    if (channels[i].type == ZINPUTCHANNEL_FREE) continue;
    setChannelDevice(channels[i], static_cast<uint32_t>(newDevice), true, static_cast<uint32_t>(oldDevice));
    // Bindings with no code on the old device are counted as well.
    visited += channels[i].bindingCount;
  }
  return visited;
}

int ziSwapChannelDevice(ZInputChannel* channel, int oldDevice, int newDevice) {
  if (!channel) return 0;
  setChannelDevice(*channel, static_cast<uint32_t>(newDevice), true, static_cast<uint32_t>(oldDevice));
  return channel->bindingCount;
}

void ziEmptyHook() {}

// Walks every used channel of every map (recording support).
void ziForEachChannel(void (*visit)(ZInputChannel& channel, void* context), void* context) {
  if (gFirstMap == 0) return;
  uint32_t ref = gFirstMap;
  do {
    ZInputMap* map = mapAt(ref);
    ZInputChannel* channels = ziMapChannels(map);
    for (int i = 0; i < map->capacity; ++i) {
      // Unlike ziUpdate, this also visits disabled maps, maps without the focus and channels
      // without bindings. The visitor must not destroy the current map, whose link is read
      // afterwards.
      if (channels[i].type != ZINPUTCHANNEL_FREE) visit(channels[i], context);
    }
    ref = map->nextRef;
  } while (ref != gFirstMap);
}
