// Effect transform sources: an effect asks its source every frame for its
// position, rotation and scale. Fixed (kind 0), linked to the caller's own
// variables (kind 1), or following a node of an animated actor (kind 2). The
// caller creates the source on the heap and hands it over with the effect.
#pragma once

#include <cstdint>

#include "engine/kernel/zmaths.h"

struct ZNodeInstance;
struct ZActorInstance;
class ResourceActor;

class CEffectTransform {
 public:
  virtual int32_t GetPosition(ZVector* out) = 0;
  virtual int32_t GetRotationMatrix(ZMatrix* out) = 0;
  virtual int32_t GetRotation(ZQuaternion* out) = 0;
  virtual int32_t GetScale(ZVector* out) = 0;
  virtual int32_t GetPositionMatrixScale(ZVector* position, ZMatrix* rotation, ZVector* scale) = 0;
  virtual int32_t GetPositionRotationScale(ZVector* position, ZQuaternion* rotation, ZVector* scale) = 0;
  virtual int32_t GetWorldMatrix(ZMatrix* out) = 0;
  virtual int32_t GetKind() const = 0;
  // Sources hold nothing that needs releasing beyond their own memory.
  virtual ~CEffectTransform() = default;
};

class CFixedEffectTransform : public CEffectTransform {
 public:
  explicit CFixedEffectTransform(const ZVector& p);
  CFixedEffectTransform(const ZVector& p, const ZQuaternion& q);
  CFixedEffectTransform(const ZVector& p, const ZQuaternion& q, const ZVector& s);
  int32_t GetPosition(ZVector* out) override;
  int32_t GetRotationMatrix(ZMatrix* out) override;
  int32_t GetRotation(ZQuaternion* out) override;
  int32_t GetScale(ZVector* out) override;
  int32_t GetPositionMatrixScale(ZVector* position, ZMatrix* rotation, ZVector* scale) override;
  int32_t GetPositionRotationScale(ZVector* position, ZQuaternion* rotation, ZVector* scale) override;
  int32_t GetWorldMatrix(ZMatrix* out) override;
  int32_t GetKind() const override { return 0; }

  ZVector position;
  ZQuaternion rotation;
  ZVector scale;
};

class CLinkedEffectTransform : public CEffectTransform {
 public:
  CLinkedEffectTransform(const ZVector* p, const ZQuaternion* q, const ZVector* s);
  int32_t GetPosition(ZVector* out) override;
  int32_t GetRotationMatrix(ZMatrix* out) override;
  int32_t GetRotation(ZQuaternion* out) override;
  int32_t GetScale(ZVector* out) override;
  int32_t GetPositionMatrixScale(ZVector* position, ZMatrix* rotation, ZVector* scale) override;
  int32_t GetPositionRotationScale(ZVector* position, ZQuaternion* rotation, ZVector* scale) override;
  int32_t GetWorldMatrix(ZMatrix* out) override;
  int32_t GetKind() const override { return 1; }

  const ZVector* position;
  const ZQuaternion* rotation;
  const ZVector* scale;
};

class CActorNodeEffectTransform : public CEffectTransform {
 public:
  CActorNodeEffectTransform(ResourceActor* followed, uint32_t nodeHash, const ZVector& nodeOffset);
  int32_t GetPosition(ZVector* out) override;
  int32_t GetRotationMatrix(ZMatrix* out) override;
  int32_t GetRotation(ZQuaternion* out) override;
  int32_t GetScale(ZVector* out) override;
  int32_t GetPositionMatrixScale(ZVector* position, ZMatrix* rotation, ZVector* scale) override;
  int32_t GetPositionRotationScale(ZVector* position, ZQuaternion* rotation, ZVector* scale) override;
  int32_t GetWorldMatrix(ZMatrix* out) override;
  int32_t GetKind() const override { return 2; }
  // 1 when a bound node was dropped because the actor is no longer loaded.
  virtual int32_t ResolveNode();
  // A random node of the tree whose sibling ring starts at `first`, or null.
  static ZNodeInstance* PickRandomNode(ZNodeInstance* first, int depth = 0);

  ResourceActor* actor;
  ZNodeInstance* node = nullptr;
  uint32_t nameHash;
  ZVector offset;

 private:
  bool World(ZMatrix* out);
};
