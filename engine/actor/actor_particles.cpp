// Particle sprites: particles of a caller-owned pool moved with constant
// acceleration, aged, and drawn as camera-facing sprites from one dynamic
// vertex buffer.
#include <cstring>

#include "engine/actor/actor_internal.h"
#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"

namespace {

// Steps, retires and draws particles listed in an array of pointers that the caller passes with
// its count. A packed record is first converted into a particle; integration then ages and moves
// it and, once its life has run out, gives back its pool slot unless the expiry callback keeps it.
// Drawing needs the vertex buffer to exist already: it writes four vertices per visible particle,
// then issues one strip per sprite. Integration shortens the list and lowers the system's
// activeCount, but the caller's own count is passed by value and stays as it was.
double ReadDouble(const uint8_t* p, int at) {
  double d;
  std::memcpy(&d, p + at, 8);
  return d;
}
uint32_t ReadWord(const uint8_t* p, int at) {
  uint32_t w;
  std::memcpy(&w, p + at, 4);
  return w;
}

// Takes the particle out of the active list and frees its slot.
void Retire(ZParticleSystem* system, ZParticle** list, int index, int count) {
  ZParticle* p = list[index];
  if (system->pool && system->elementSize > 0) {
    // The slot number follows from the particle's distance from the pool's start; a particle
    // beyond the pool's capacity leaves the list without touching slotUsed.
    const ptrdiff_t slot = (reinterpret_cast<uint8_t*>(p) - system->pool) / system->elementSize;
    if (slot >= 0 && slot < system->capacity && system->slotUsed) system->slotUsed[slot] = 0;
  }
  // Closes the gap and keeps the order of the rest: with index 1 of 4, two pointers move down.
  std::memmove(list + index, list + index + 1, sizeof(ZParticle*) * size_t(count - index - 1));
  --system->activeCount;
}

}  // namespace

void zConvertParticleRecord(void*, ZParticle* out, const void* source) {
  if (!source || !out) return;
  const auto* s = static_cast<const uint8_t*>(source);
  ZVector* vectors[3] = {&out->position, &out->velocity, &out->acceleration};
  for (int v = 0; v < 3; ++v)
    *vectors[v] = {float(ReadDouble(s, 24 * v)), float(ReadDouble(s, 24 * v + 8)), float(ReadDouble(s, 24 * v + 16)), 1};
  out->red = int16_t(ReadWord(s, 72));
  out->green = int16_t(ReadWord(s, 76));
  out->blue = int16_t(ReadWord(s, 80));
  out->life = int16_t(ReadWord(s, 84));
  out->lifeStep = ReadWord(s, 88);
  // Offset 92 is no multiple of 8, so this double can lie unaligned, which the memcpy in the
  // reader allows for.
  out->size = float(ReadDouble(s, 92));
  out->sizeStep = float(ReadDouble(s, 100));
  out->texture = static_cast<ZTexture*>(zkHeapFromRef(ReadWord(s, 108)));
}

void zaIntegrateParticles(ZParticleSystem* system, int count, ZParticle** list, float t) {
  const float h = t * t * 0.5f;
  int i = 0;
  while (i < count) {
    ZParticle* p = list[i];
    // Life and size change by a fixed step per call, whatever t is. The low 16 bits of lifeStep
    // count as signed, so 0xFFFF takes 1 away.
    p->life = int16_t(p->life + int16_t(p->lifeStep & 0xFFFF));
    if (p->life > 0) {
      // Position must be moved before velocity, as the formula needs the speed at the start of the
      // step. With velocity 2, acceleration 4 and t 0.5 it moves 2 * 0.5 + 4 * 0.125 = 1.5, and
      // velocity then becomes 4.
      p->position.x += p->velocity.x * t + p->acceleration.x * h;
      p->position.y += p->velocity.y * t + p->acceleration.y * h;
      p->position.z += p->velocity.z * t + p->acceleration.z * h;
      p->velocity.x += p->acceleration.x * t;
      p->velocity.y += p->acceleration.y * t;
      p->velocity.z += p->acceleration.z * t;
      p->size += p->sizeStep;
      ++i;
      continue;
    }
    // A particle its expiry callback keeps is passed over until the next
    // step; it is not aged again in this one.
    if (system->expiry && !system->expiry(system, p)) {
      ++i;
      continue;
    }
    // i stays put, because the next particle has just moved into this place.
    Retire(system, list, i, count);
    --count;
  }
}

// Operation 0 creates the buffer with four vertices per pool slot and returns the result;
// operation 1 destroys it, and clearing the pointer lets a repeated call do nothing.
int zaParticleVertexBuffer(ZParticleSystem* system, int operation) {
  if (!system || !system->vertexBuffer) return 0;
  if (operation == 0)
    return zdVertexBufferCreate(system->vertexBuffer, system->capacity * 4, ZFVF_SCREENVERTEX, ZVERTEXBUFFER_DYNAMIC,
                                0);
  if (operation == 1 && *system->vertexBuffer) {
    zdVertexBufferDestroy(*system->vertexBuffer);
    *system->vertexBuffer = nullptr;
  }
  return 0;
}

void zaDrawParticles(ZParticleSystem* system, int count, ZParticle** list) {
  ZVertexBuffer* buffer = system && system->vertexBuffer ? *system->vertexBuffer : nullptr;
  if (!buffer || count <= 0) return;
  // The buffer holds one sprite per pool slot; a longer list is cut there.
  if (count > buffer->count / 4) count = buffer->count / 4;
  // The particle behind each sprite built (the builder leaves out those it
  // cannot see).
  ZParticle* local[256];
  ZParticle** which = local;
  if (count > 256) {
    which = static_cast<ZParticle**>(zkHeapAlloc(unsigned(count) * unsigned(sizeof(ZParticle*)), "particles",
                                                 __LINE__, ZACTOR_HEAPFLAGS));
    if (!which) return;
  }
  int written = 0;
  if (auto* out = static_cast<ZScreenVertex*>(zdVertexBufferLock(buffer, 4))) {
    for (int i = 0; i < count; ++i) {
      ZParticle* p = list[i];
      // The output place depends on written, not i, so a rejected particle leaves no gap and
      // sprite n in the buffer belongs to which[n]. The shift brings a life of up to 32767 down to
      // 0..255; 16384 gives 128.
      if (zdDrawSprite(&p->position, p->size, p->size, 0.0f, p->texture, 0, 0, p->red, p->green, p->blue,
                       p->life >> 7, out + 4 * written, 0.0f))
        which[written++] = p;
    }
    zdVertexBufferUnlock(buffer);
  }

  zdPushProjectionMode(1);
  zdPushRenderState(ZRENDERSTATE_ALPHABLEND, 1, 0);
  zdPushRenderState(ZRENDERSTATE_DEPTHWRITE, 0, 0);
  // No texture has this address, so the first sprite sets its texture even when that is null.
  ZTexture* last = reinterpret_cast<ZTexture*>(1);
  for (int sprite = 0; sprite < written; ++sprite) {
    ZTexture* t = which[sprite]->texture;
    if (t != last) {
      last = t;
      zdSetTexture(0, t);
    }
    zdDrawVertexBuffer(ZPRIM_TRISTRIP, buffer, sprite * 4, 4);
  }
  zdPopRenderState(ZRENDERSTATE_DEPTHWRITE);
  zdPopRenderState(ZRENDERSTATE_ALPHABLEND);
  zdPopProjectionMode();
  if (which != local) zkHeapFree(which);
}
