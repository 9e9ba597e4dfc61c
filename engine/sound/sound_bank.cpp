// Sound banks: the SBNK resource and its sounds, linked as SPAT resources.
//
// A bank is used in place (or as one copy). Its offsets are checked against the
// bank's size before anything is changed, then each is turned into a 32-bit
// engine-heap reference of what it names, so that every reference stays 32 bits
// wide as the records lay them out.
#include "engine/kernel/zfiles.h"
#include "engine/sound/zsound_internal.h"
#include "engine/sound/zsound_cues.h"

#include <cstring>
#include <vector>

namespace {

const char kFn[] = "zLoadSoundBank";
constexpr uint32_t kMaxTracks = 64;

// Bounds checks of one bank image; `why` names the first fault found. Every
// record that loading rewrites is claimed word by word: records that overlap
// would be rewritten twice (an offset already turned into a reference would be
// taken for an offset again), so a bank whose records overlap is refused.
struct Checker {
  const uint8_t* base;
  uint32_t size;
  const char* why = nullptr;
  std::vector<uint8_t> claimed = std::vector<uint8_t>((size + 3) / 4, 0);

  bool Range(uint32_t offset, uint64_t bytes, const char* what) {
    if (why) return false;
    if (offset == 0 || (offset & 3) != 0 || offset < sizeof(ZSoundBank) ||
        static_cast<uint64_t>(offset) + bytes > size) {
      why = what;
      return false;
    }
    return true;
  }
  // Range, and the words of the record are not part of any other record.
  bool Claim(uint32_t offset, uint64_t bytes, const char* what) {
    if (!Range(offset, bytes, what)) return false;
    for (uint64_t w = offset / 4; w < (offset + bytes + 3) / 4; ++w) {
      if (claimed[w]) {
        why = "records overlap";
        return false;
      }
      claimed[w] = 1;
    }
    return true;
  }
  template <class T>
  const T* At(uint32_t offset) const {
    return reinterpret_cast<const T*>(base + offset);
  }
};

bool CheckEnvelope(Checker& c, uint32_t offset) {
  if (offset == 0) return true;
  if (!c.Claim(offset, sizeof(ZSoundEnvelope), "envelope outside the bank")) return false;
  const ZSoundEnvelope* e = c.At<ZSoundEnvelope>(offset);
  if (e->breakpoints == 0) return true;
  return c.Range(e->breakpoints, static_cast<uint64_t>(e->breakpointCount) * 8, "breakpoints outside the bank");
}

bool CheckBank(Checker& c) {
  const ZSoundBank* bank = c.At<ZSoundBank>(0);
  for (size_t w = 0; w < sizeof(ZSoundBank) / 4; ++w) c.claimed[w] = 1;
  if (bank->soundCount == 0) return true;
  if (!c.Claim(bank->soundTable, static_cast<uint64_t>(bank->soundCount) * sizeof(ZSoundBankSound),
               "sound table outside the bank"))
    return false;
  for (int t = 0; t < 3; ++t)
    if (bank->tables[t] != 0 && !c.Range(bank->tables[t], 0, "table offset outside the bank")) return false;
  for (uint32_t i = 0; i < bank->soundCount; ++i) {
    const ZSoundBankSound* s = c.At<ZSoundBankSound>(bank->soundTable + i * sizeof(ZSoundBankSound));
    if (s->count == 0) continue;
    if (!s->sequence) {
      if (!c.Claim(s->table, static_cast<uint64_t>(s->count) * sizeof(ZSoundBankLayer), "layers outside the bank"))
        return false;
      for (uint32_t l = 0; l < s->count; ++l) {
        const ZSoundBankLayer* layer = c.At<ZSoundBankLayer>(s->table + l * sizeof(ZSoundBankLayer));
        for (uint32_t e : layer->envelope)
          if (!CheckEnvelope(c, e)) return false;
      }
      continue;
    }
    if (s->count > kMaxTracks) {
      c.why = "sequence with more than 64 tracks";
      return false;
    }
    if (!c.Claim(s->table, static_cast<uint64_t>(s->count) * sizeof(ZSoundTrack), "tracks outside the bank"))
      return false;
    for (uint32_t t = 0; t < s->count; ++t) {
      const ZSoundTrack* track = c.At<ZSoundTrack>(s->table + t * sizeof(ZSoundTrack));
      if (track->eventCount == 0) continue;
      if (!c.Claim(track->events, static_cast<uint64_t>(track->eventCount) * sizeof(ZSoundEvent),
                   "events outside the bank"))
        return false;
      for (uint32_t e = 0; e < track->eventCount; ++e) {
        const ZSoundEvent* ev = c.At<ZSoundEvent>(track->events + e * sizeof(ZSoundEvent));
        if (ev->entryCount == 0) continue;
        uint32_t at = ev->entries;
        for (uint32_t n = 0; n < ev->entryCount; ++n) {
          if (!c.Range(at, sizeof(ZSoundEntry), "entry outside the bank")) return false;
          const ZSoundEntry* entry = c.At<ZSoundEntry>(at);
          if (entry->choices < 0) {
            c.why = "entry with a negative choice count";
            return false;
          }
          uint64_t bytes = sizeof(ZSoundEntry) + 4ull * static_cast<uint32_t>(entry->choices);
          if (!c.Claim(at, bytes, "entry outside the bank")) return false;
          at += static_cast<uint32_t>(bytes);
        }
      }
    }
  }
  return true;
}

inline uint32_t RefOf(uint8_t* base, uint32_t offset) { return offset ? zkHeapRef(base + offset) : 0; }

// Turns every offset into a reference and looks samples and sounds up; links
// each sound as a SPAT resource.
void PrepareBank(ZSoundBank* bank, ZPackage* package) {
  uint8_t* base = reinterpret_cast<uint8_t*>(bank);
  const uint32_t packageId = bank->header.packageId;
  const uint16_t group = bank->header.group;
  uint32_t table = bank->soundTable;
  bank->soundTable = RefOf(base, table);
  for (uint32_t& t : bank->tables) t = RefOf(base, t);
  for (uint32_t i = 0; i < bank->soundCount; ++i) {
    auto* s = reinterpret_cast<ZSoundBankSound*>(base + table + i * sizeof(ZSoundBankSound));
    uint32_t list = s->table;
    s->table = s->count ? RefOf(base, list) : 0;
    if (s->count && !s->sequence) {
      for (uint32_t l = 0; l < s->count; ++l) {
        auto* layer = reinterpret_cast<ZSoundBankLayer*>(base + list + l * sizeof(ZSoundBankLayer));
        ZResource* sample = zFindResource(ZRESOURCETYPE_SAMP, layer->sample, packageId, ZRESOURCE_GROUP_ANY, 0);
        layer->sample = sample ? zkHeapRef(sample) : 0;
        for (uint32_t& e : layer->envelope) {
          if (!e) continue;
          auto* env = reinterpret_cast<ZSoundEnvelope*>(base + e);
          env->breakpoints = RefOf(base, env->breakpoints);
          e = RefOf(base, e);
        }
      }
    } else if (s->count) {
      for (uint32_t t = 0; t < s->count; ++t) {
        auto* track = reinterpret_cast<ZSoundTrack*>(base + list + t * sizeof(ZSoundTrack));
        uint32_t events = track->events;
        track->events = track->eventCount ? RefOf(base, events) : 0;
        for (uint32_t e = 0; e < track->eventCount; ++e) {
          auto* ev = reinterpret_cast<ZSoundEvent*>(base + events + e * sizeof(ZSoundEvent));
          uint32_t at = ev->entries;
          ev->entries = ev->entryCount ? RefOf(base, at) : 0;
          for (uint32_t n = 0; n < ev->entryCount; ++n) {
            auto* entry = reinterpret_cast<ZSoundEntry*>(base + at);
            auto* choice = reinterpret_cast<uint32_t*>(entry + 1);
            for (int c = 0; c < entry->choices; ++c) {
              // Sounds of this bank are linked one by one, so only earlier ones are found.
              ZResource* found = zFindResource(ZRESOURCETYPE_SPAT, choice[c], packageId, ZRESOURCE_GROUP_ANY, 0);
              choice[c] = found ? zkHeapRef(found) : 0;
            }
            at += sizeof(ZSoundEntry) + 4u * static_cast<uint32_t>(entry->choices);
          }
        }
      }
    }
    s->playCount = 0;
    zLinkResource(&s->header, package, ZRESOURCETYPE_SPAT, group);
  }
}

// Calls fn(choice word) for every sequence entry choice of a loaded bank.
template <class Fn>
void ForEachChoice(ZSoundBank* bank, Fn fn) {
  for (uint32_t i = 0; i < bank->soundCount; ++i) {
    ZSoundBankSound* s = zsGetBankSound(bank, static_cast<int>(i));
    if (!s || !s->sequence) continue;
    for (uint32_t t = 0; t < s->count; ++t) {
      ZSoundTrack* track = zsGetSoundTrack(s, static_cast<int>(t));
      ZSoundEvent* ev = zsRef<ZSoundEvent>(track->events);
      for (uint32_t e = 0; ev && e < track->eventCount; ++e) {
        auto* entry = zsRef<uint8_t>(ev[e].entries);
        for (uint32_t n = 0; entry && n < ev[e].entryCount; ++n) {
          auto* head = reinterpret_cast<ZSoundEntry*>(entry);
          auto* choice = reinterpret_cast<uint32_t*>(head + 1);
          for (int c = 0; c < head->choices; ++c) fn(choice[c]);
          entry += sizeof(ZSoundEntry) + 4u * static_cast<uint32_t>(head->choices);
        }
      }
    }
  }
}

}  // namespace

ZSoundBank* zsPrepareSoundBank(void* image, int size, ZPackage* package, int copied) {
  if (!image || size < static_cast<int>(sizeof(ZSoundBank))) {
    zkPrintError("%s: Bank is too short (%d bytes)\n", kFn, size);
    return nullptr;
  }
  auto* bank = static_cast<ZSoundBank*>(image);
  if (bank->totalSize < sizeof(ZSoundBank) || bank->totalSize > static_cast<uint32_t>(size)) {
    zkPrintError("%s: Bank size %u does not match its file (%d bytes)\n", kFn, bank->totalSize, size);
    return nullptr;
  }
  Checker c{static_cast<const uint8_t*>(image), bank->totalSize};
  if (!CheckBank(c)) {
    zkPrintError("%s: Bank is malformed (%s)\n", kFn, c.why);
    return nullptr;
  }
  bank->header.spare = copied ? 1 : 0;
  bank->header.packageId = package ? zkGetPackageID(package) : 0;
  PrepareBank(bank, package);
  return bank;
}

ZResource* zLoadSoundBank(ZPackage* package, uint32_t nameCRC) {
  int size = 0;
  uint8_t* image = static_cast<uint8_t*>(zkLoadFile(package, nameCRC, nullptr, &size, nullptr, 0));
  if (!image) return nullptr;
  const bool resident = zkIsPackageResident(package) != 0;
  uint32_t total = 0;
  if (size >= static_cast<int>(sizeof(ZSoundBank))) std::memcpy(&total, image + 32, 4);
  // A bank is copied when its package asks for it, and also when the image does
  // not lie in the engine heap, where its references could not point.
  bool copy = (package && (package->flags & ZPACKAGEFLAG_COPYBANKS)) || !zkHeapContains(image);
  uint8_t* bank = image;
  if (copy) {
    if (total < sizeof(ZSoundBank) || total > static_cast<uint32_t>(size)) {
      zkPrintError("%s: Bank size %u does not match its file (%d bytes)\n", kFn, total, size);
      if (!resident) zkHeapFree(image);
      return nullptr;
    }
    bank = static_cast<uint8_t*>(ZS_ALLOC(total));
    if (!bank) {
      if (!resident) zkHeapFree(image);
      return nullptr;
    }
    std::memcpy(bank, image, total);
    if (!resident) zkHeapFree(image);
    size = static_cast<int>(total);
  }
  // The block is the bank's own when it was copied or read from an opened
  // package; the free handler then releases it (byte 7 set).
  bool owned = copy || !resident;
  ZSoundBank* prepared = zsPrepareSoundBank(bank, size, package, owned);
  if (!prepared && owned) zkHeapFree(bank);
  return prepared ? &prepared->header : nullptr;
}

void zFreeSoundBank(ZResource* resource) {
  if (!resource) return;
  auto* bank = reinterpret_cast<ZSoundBank*>(resource);
  uint8_t* begin = reinterpret_cast<uint8_t*>(bank);
  uint8_t* end = begin + bank->totalSize;
  zsStopCuesInRange(begin, end);
  // Sequences of other banks may name sounds of this one: forget them.
  for (ZResource* r = zGetNextResource(ZRESOURCETYPE_SBNK, nullptr); r; r = zGetNextResource(ZRESOURCETYPE_SBNK, r)) {
    if (r == resource) continue;
    ForEachChoice(reinterpret_cast<ZSoundBank*>(r), [&](uint32_t& choice) {
      uint8_t* p = zsRef<uint8_t>(choice);
      if (p >= begin && p < end) choice = 0;
    });
  }
  for (uint32_t i = 0; i < bank->soundCount; ++i) {
    ZSoundBankSound* s = zsGetBankSound(bank, static_cast<int>(i));
    if (s && zIsLoadedResource(ZRESOURCETYPE_SPAT, s)) zUnlinkResource(&s->header);
  }
  if (bank->header.spare) zkHeapFree(bank);
}

ZResource* zLoadSoundPatch(ZPackage*, uint32_t) { return nullptr; }
void zFreeSoundPatch(ZResource*) {}

// Clears the layers of every loaded bank that play the sample (it is going).
void zsForgetSampleInBanks(ZSample* sample) {
  uint32_t ref = zkHeapRef(sample);
  if (!ref) return;
  for (ZResource* r = zGetNextResource(ZRESOURCETYPE_SBNK, nullptr); r; r = zGetNextResource(ZRESOURCETYPE_SBNK, r)) {
    auto* bank = reinterpret_cast<ZSoundBank*>(r);
    for (uint32_t i = 0; i < bank->soundCount; ++i) {
      ZSoundBankSound* s = zsGetBankSound(bank, static_cast<int>(i));
      if (!s || s->sequence) continue;
      for (uint32_t l = 0; l < s->count; ++l) {
        ZSoundBankLayer* layer = zsGetSoundLayer(s, static_cast<int>(l));
        if (layer && layer->sample == ref) layer->sample = 0;
      }
    }
  }
}

ZSoundBankSound* zsGetBankSound(ZSoundBank* bank, int index) {
  if (!bank || index < 0 || static_cast<uint32_t>(index) >= bank->soundCount) return nullptr;
  return zsRef<ZSoundBankSound>(bank->soundTable) + index;
}

ZSoundBankLayer* zsGetSoundLayer(ZSoundBankSound* sound, int index) {
  if (!sound || sound->sequence || index < 0 || static_cast<uint32_t>(index) >= sound->count) return nullptr;
  return zsRef<ZSoundBankLayer>(sound->table) + index;
}

ZSoundTrack* zsGetSoundTrack(ZSoundBankSound* sound, int index) {
  if (!sound || !sound->sequence || index < 0 || static_cast<uint32_t>(index) >= sound->count) return nullptr;
  return zsRef<ZSoundTrack>(sound->table) + index;
}

ZSample* zsGetLayerSample(const ZSoundBankLayer* layer) { return layer ? zsRef<ZSample>(layer->sample) : nullptr; }
