// Condition nodes: the record, expression trees, delays, prerequisites and
// repeats, and the clocks they count on.
#include <cstring>

#include "engine/display/zdisplay.h"
#include "engine/kernel/zkernel.h"
#include "runtime/runtime_internal.h"

namespace {

// Decides, on each Evaluate call, whether a condition node fires, and runs its action list when it
// does. Load reads the record from the world's token stream in a fixed order, Resolve binds
// operands, actions and prerequisites to nodes, and ForgetRemovedNodes lets go of those that were
// removed. Evaluate passes through the enabled flag, the delay, the prerequisites and the
// expression tree in turn; after firing, the node stays active, repeats, loops, switches off or
// leaves the level. The first delay and the repeat delay share their start and elapsed fields, so
// only one of them runs at a time.
CTFrameClock gFrameClock = nullptr;
CTTickClock gTickClock = nullptr;
int64_t gTicksPerSecond = 0;

}  // namespace

// A null function or a rate of 0 falls back to the engine's own, each by itself, so a tick clock
// should come with its matching rate. Load turns milliseconds into ticks with the rate of that
// moment; a later change does not convert delays already loaded.
void CTSetClocks(CTFrameClock frames, CTTickClock ticks, int64_t ticksPerSecond) {
  gFrameClock = frames;
  gTickClock = ticks;
  gTicksPerSecond = ticksPerSecond;
}
uint32_t CTGetFrameCounter() { return gFrameClock ? gFrameClock() : zdGetFrameCounter(); }
int64_t CTGetTicks() { return gTickClock ? gTickClock() : zkGetTicks(); }
int64_t CTGetTicksPerSecond() { return gTicksPerSecond ? gTicksPerSecond : zkTicksPerSecond; }

namespace {

// Milliseconds to clock ticks. A negative value would never run out; it is
// taken as 0 with a message.
uint64_t MsToTicks(CTWorld* world, int32_t ms, const char* name) {
  if (ms < 0) {
    world->ReadError("CTWorldNodeCondition::Load() - *** condition '%s' has a negative delay %d ms, taken as 0 ***\n",
                     name, ms);
    ms = 0;
  }
  // Multiplying before dividing keeps short delays: at 500 ticks a second, 3 ms gives 1500 / 1000
  // = 1 tick, where dividing first would give 0.
  return static_cast<uint64_t>(ms) * static_cast<uint64_t>(CTGetTicksPerSecond()) / 1000u;
}

// Adds the ticks since the delay start to the elapsed time; true when the
// elapsed time has reached the delay (it then starts again from 0).
bool TicksDelayRanOut(CTWorldNodeCondition* c, uint64_t delay) {
  int64_t now = CTGetTicks();
  c->m_elapsed += static_cast<uint64_t>(zkGetElapsedTicks(c->m_delayStartTicks, now));
  // Moving the start to now makes the next call add only the new ticks. With a delay of 100 and
  // calls 60 ticks apart, the elapsed time is 60, then 120, which runs out; the extra 20 are
  // dropped.
  c->m_delayStartTicks = now;
  if (c->m_elapsed < delay) return false;
  c->m_elapsed = 0;
  return true;
}

bool FramesDelayRanOut(CTWorldNodeCondition* c, uint32_t delay) {
  uint32_t now = CTGetFrameCounter();
  // The unsigned difference stays right when the counter wraps: from 0xFFFFFFFE to 3 is 5 frames.
  // The start moves only when the delay runs out, so no elapsed count is needed.
  if (now - c->m_delayStartFrame < delay) return false;
  c->m_delayStartFrame = now;
  return true;
}

}  // namespace

CTWorldNodeCondition::CTWorldNodeCondition() { m_kind = CTNODE_CONDITION; }

CTWorldNodeCondition::~CTWorldNodeCondition() {
  FreeConditionExpression(&m_expression);
  CTFreeActionList(m_actions, m_actionCount);
  m_actions = nullptr;
  m_actionCount = 0;
  // Only the array is owned; the nodes that the prerequisites point to belong elsewhere.
  zkHeapFree(m_prerequisites);
  m_prerequisites = nullptr;
}

void CTWorldNodeCondition::Load(CTWorld* world) {
  CTWorldNode::Load(world);
  m_tick = world->ReadInt();
  m_delayMode = world->ReadInt();
  if (m_delayMode == 1) {
    m_delayFrames = static_cast<uint32_t>(world->ReadInt());
    m_delayStartFrame = CTGetFrameCounter();
  } else if (m_delayMode == 2) {
    m_delayTicks = MsToTicks(world, world->ReadInt(), m_name);
    m_delayStartTicks = CTGetTicks();
  }
  m_repeatMode = world->ReadInt();
  // The stream holds these four values only for repeat mode 2. Reading them in another mode would
  // take the tokens of the fields that follow.
  if (m_repeatMode == 2) {
    m_repeatCount = world->ReadInt();
    m_repeatDelayMode = world->ReadInt();
    // One value whose unit depends on the mode just read: frames for mode 1, otherwise
    // milliseconds.
    int32_t delay = world->ReadInt();
    if (m_repeatDelayMode == 1)
      m_repeatDelayFrames = static_cast<uint32_t>(delay);
    else
      m_repeatDelayTicks = MsToTicks(world, delay, m_name);
    m_loop = world->ReadInt();
  }
  m_deleteWhenDone = world->ReadInt();
  ReadExpression(world, &m_expression);
  int32_t actions = world->CheckCount(world->ReadInt(), "action");
  if (actions > 0 && !world->Failed()) {
    m_actions = static_cast<CTActionListEntry*>(world->AllocArray(actions, sizeof(CTActionListEntry), "action"));
    if (m_actions) {
      // Set only once the array exists, so the loops over the actions never meet a count without
      // its array.
      m_actionCount = actions;
      world->ReadActionList(m_actions, actions);
    } else {
      world->Fail("no memory for an action list");
    }
  }
  int32_t prerequisites = world->CheckCount(world->ReadInt(), "prerequisite");
  if (prerequisites > 0 && !world->Failed()) {
    m_prerequisites =
        static_cast<CTPrerequisite*>(world->AllocArray(prerequisites, sizeof(CTPrerequisite), "prerequisite"));
    if (!m_prerequisites) {
      world->Fail("no memory for prerequisites");
      return;
    }
    m_prerequisiteCount = prerequisites;
    for (int i = 0; i < prerequisites && !world->Failed(); ++i) {
      m_prerequisites[i].crc = world->ReadU32();
      m_prerequisites[i].requiredEnabled = world->ReadInt();
    }
  }
}

void CTWorldNodeCondition::ReadExpression(CTWorld* world, CTConditionExpression* e) {
  // The depth is kept in the world across the recursion, and both ways out lower it again. It
  // bounds the stack used here and in the later walks over nested expressions.
  if (++world->m_depth > CT_MAX_DEPTH) {
    world->Fail("expressions nested too deeply");
    --world->m_depth;
    return;
  }
  e->op = world->ReadInt();
  // Operators 4 to 6 compare the number of operands that hold with n; for the others the stream
  // has no such value.
  if (e->op >= 4 && e->op <= 6) e->n = world->ReadInt();
  e->negate = world->ReadInt();
  int32_t count = world->CheckCount(world->ReadInt(), "operand");
  if (count > 0 && !world->Failed()) {
    e->operands = static_cast<CTConditionOperand*>(world->AllocArray(count, sizeof(CTConditionOperand), "operand"));
    if (!e->operands) world->Fail("no memory for an expression");
  }
  for (int i = 0; i < count && !world->Failed(); ++i) {
    CTConditionOperand& op = e->operands[i];
    // Raised before the operand is read, so that after a failure midway FreeConditionExpression
    // still reaches what the operand already owns.
    e->count = i + 1;
    op.kind = world->ReadInt();
    if (op.kind == 0 || op.kind == 1) {
      uint32_t crc = world->ReadU32();
      // The token count lets an operand that cannot be read be stepped over, leaving the stream at
      // its negate flag.
      int32_t tokens = world->ReadInt();
      CTParmsFactory factory = nullptr;
      if (op.kind == 0) {
        op.record = CTFindSimpleFunction(crc);
        // A record whose name CRC is 0 counts as not found.
        if (op.record && op.record->nameCrc != 0) factory = op.record->factory;
        else op.record = nullptr;
      } else {
        op.compound = CTFindCompoundFunction(crc);
        if (op.compound && op.compound->nameCrc != 0) factory = op.compound->factory;
        else op.compound = nullptr;
      }
      if (!op.record && !op.compound) {
        world->ReadError(op.kind == 0 ? "*** Unknown simple function ***\n" : "*** Unknown compound function ***\n");
        world->SkipTokens(tokens);
      } else {
        op.parms = factory ? factory() : nullptr;
        if (!op.parms) {
          // No block (none registered, or no memory): the operand's tokens are dropped.
          op.record = nullptr;
          op.compound = nullptr;
          world->SkipTokens(tokens);
        } else {
          uint32_t proto = world->ReadU32();
          // A block with prototype 0xFFFFFFFF accepts data of any prototype; otherwise both must
          // agree, as the tokens would be read in the wrong layout.
          if (op.parms->prototypeCrc == 0xFFFFFFFFu || op.parms->prototypeCrc == proto) {
            op.parms->Read(world);
          } else {
            world->ReadError("*** Simple function prototype '%s' version check intergrity failure - code needs to be "
                             "re-exported ***\n",
                             op.parms->GetName());
            // The prototype token has been read by now, so the full count would skip too far.
            world->SkipTokens(TokensAfterPrototype(tokens));
          }
        }
      }
    } else if (op.kind == 2) {
      // Zero-filled, because ReadExpression can fail before it sets a field; the expression then
      // has no operands and can be freed as it is.
      op.nested = static_cast<CTConditionExpression*>(
          zkHeapAllocFill(sizeof(CTConditionExpression), 0, __FILE__, __LINE__, CT_HEAP_ARRAY));
      if (!op.nested) {
        world->Fail("no memory for an expression");
        break;
      }
      ReadExpression(world, op.nested);
    } else {
      // An operand kind with no record in the file format: nothing can be
      // skipped reliably, so the load stops here.
      world->Fail("unknown expression operand kind");
      break;
    }
    op.negate = world->ReadInt();
  }
  --world->m_depth;
}

namespace {

// Goes down into nested expressions but not into those of compound functions, which the operand
// only refers to.
void ResolveExpression(CTConditionExpression* e, CTWorld* world) {
  for (int i = 0; i < e->count; ++i) {
    CTConditionOperand& op = e->operands[i];
    if (op.parms) op.parms->Resolve(world);
    if (op.nested) ResolveExpression(op.nested, world);
  }
}

// 1 when the operand holds. An operand that cannot be evaluated (an unknown
// function, or a known one whose handler is not installed) counts 0 whatever
// its negate flag: "NOT" of a check that never ran does not hold.
int EvaluateOperand(const CTConditionOperand& op) {
  int value;
  switch (op.kind) {
    case 0: {
      if (!op.record) return 0;
      if (!op.record->evaluate) {
        // Conditions may be evaluated very often, so a function without a handler is remembered by
        // its CRC, while there is room, to keep its message from repeating. The table is shared by
        // all conditions.
        static uint32_t warned[64];
        static int warnedCount = 0;
        bool seen = false;
        for (int i = 0; i < warnedCount; ++i) seen |= warned[i] == op.record->nameCrc;
        if (!seen) {
          if (warnedCount < 64) warned[warnedCount++] = op.record->nameCrc;
          zkPrintError("EvaluateConditionExpression: *** WARNING *** condition '%s' has no handler yet ***\n",
                       op.record->name);
        }
        return 0;
      }
      // Reduced to 0 or 1, because the counting operators add these results up.
      value = op.record->evaluate(op.parms) != 0;
      break;
    }
    case 1:
      if (!op.compound || !op.compound->expression) return 0;
      value = EvaluateConditionExpression(op.compound->expression);
      break;
    case 2:
      if (!op.nested) return 0;
      value = EvaluateConditionExpression(op.nested);
      break;
    default: return 0;
  }
  return op.negate ? !value : value;
}

}  // namespace

// Operators 0 to 3 mean all, any, none and exactly one; 4 to 6 mean more than, fewer than and
// exactly n. Without operands, 0 and 2 hold while 1 and 3 do not. Evaluation stops once the answer
// is settled, so the handlers of later operands may not be called.
int EvaluateConditionExpression(const CTConditionExpression* e) {
  int result = 0;
  int count = 0;
  switch (e->op) {
    case 0:
      result = 1;
      for (int i = 0; i < e->count; ++i)
        if (!EvaluateOperand(e->operands[i])) {
          result = 0;
          break;
        }
      break;
    case 1:
      for (int i = 0; i < e->count && !result; ++i) result = EvaluateOperand(e->operands[i]);
      break;
    case 2:
      result = 1;
      for (int i = 0; i < e->count; ++i)
        if (EvaluateOperand(e->operands[i])) {
          result = 0;
          break;
        }
      break;
    case 3:
      for (int i = 0; i < e->count && count <= 1; ++i) count += EvaluateOperand(e->operands[i]);
      result = count == 1;
      break;
    case 4:
      // Stops as soon as the count passes n: with n = 2, the third operand that holds decides it.
      for (int i = 0; i < e->count && count <= e->n; ++i) count += EvaluateOperand(e->operands[i]);
      result = count > e->n;
      break;
    case 5:
      // Reaching n already settles this as false, so the loop ends one operand earlier than for
      // operators 4 and 6.
      for (int i = 0; i < e->count && count < e->n; ++i) count += EvaluateOperand(e->operands[i]);
      result = count < e->n;
      break;
    case 6:
      for (int i = 0; i < e->count && count <= e->n; ++i) count += EvaluateOperand(e->operands[i]);
      result = count == e->n;
      break;
    default:
      // An operator outside 0-6 has no value: it never holds.
      result = 0;
      break;
  }
  return e->negate ? !result : result;
}

// Frees what the expression holds but not the expression itself: the outermost is a member of its
// node, and a nested one is freed by the operand that owns it. Function records are left alone.
// The cleared fields make a second call do nothing.
void FreeConditionExpression(CTConditionExpression* e) {
  if (!e) return;
  for (int i = 0; i < e->count; ++i) {
    CTConditionOperand& op = e->operands[i];
    delete op.parms;
    if (op.nested) {
      FreeConditionExpression(op.nested);
      zkHeapFree(op.nested);
    }
  }
  zkHeapFree(e->operands);
  e->operands = nullptr;
  e->count = 0;
}

// Operands and actions are resolved in every pass, prerequisites only in pass 0.
void CTWorldNodeCondition::Resolve(CTWorld* world, int pass) {
  CTWorldNode::Resolve(world, pass);
  ResolveExpression(&m_expression, world);
  for (int i = 0; i < m_actionCount; ++i)
    if (m_actions[i].parms) m_actions[i].parms->Resolve(world);
  if (pass == 0)
    for (int i = 0; i < m_prerequisiteCount; ++i)
      m_prerequisites[i].node = world->FindNodeByCrc(m_prerequisites[i].crc, nullptr);
}

namespace {

void ForgetInExpression(CTConditionExpression* e) {
  for (int i = 0; i < e->count; ++i) {
    CTConditionOperand& op = e->operands[i];
    if (op.parms) op.parms->ForgetRemovedNodes();
    if (op.nested) ForgetInExpression(op.nested);
  }
}

}  // namespace

// Has to run while the removed nodes still exist, since each is asked itself whether it was
// removed.
void CTWorldNodeCondition::ForgetRemovedNodes() {
  CTWorldNode::ForgetRemovedNodes();
  // A prerequisite whose node is gone names no node: it is not met.
  for (int i = 0; i < m_prerequisiteCount; ++i)
    if (m_prerequisites[i].node && m_prerequisites[i].node->IsRemoved()) m_prerequisites[i].node = nullptr;
  ForgetInExpression(&m_expression);
  for (int i = 0; i < m_actionCount; ++i)
    if (m_actions[i].parms) m_actions[i].parms->ForgetRemovedNodes();
}

int CTWorldNodeCondition::Dump(char* buffer, int capacity) {
  int used = 0;
  if (buffer && capacity > 0) buffer[0] = 0;
  CTAppend(buffer, capacity, &used, "  tick %d delay mode %d repeat mode %d count %d loop %d delete %d operands %d actions %d\n",
           m_tick, m_delayMode, m_repeatMode, m_repeatCount, m_loop, m_deleteWhenDone, m_expression.count,
           m_actionCount);
  // The parameter blocks get no buffer, so what they print is not part of the returned length.
  // Operands of nested expressions are not visited.
  for (int i = 0; i < m_expression.count; ++i)
    if (m_expression.operands[i].parms) m_expression.operands[i].parms->Dump();
  for (int i = 0; i < m_actionCount; ++i) {
    const CTActionListEntry& a = m_actions[i];
    CTAppend(buffer, capacity, &used, "    action %s\n", a.record ? a.record->name : (a.compoundRecord ? a.compoundRecord->name : "?"));
    if (a.parms) a.parms->Dump();
  }
  return used;
}

// Gives up the repeats still due and goes back to waiting for the first delay. Outside the repeat
// phase it changes nothing, so a first delay already running goes on.
void CTWorldNodeCondition::ResetDelay() {
  if (!m_repeatPhase) return;
  m_repeatPhase = 0;
  if (m_delayMode == 1)
    m_delayStartFrame = CTGetFrameCounter();
  else
    m_elapsed = 0;
}

int CTWorldNodeCondition::Evaluate() {
  if (!(m_flags & CTNODE_ENABLED)) return CTCOND_NOTFIRED;
  // While repeating, only the repeat delay counts; prerequisites and expression are not checked
  // again.
  if (m_repeatPhase) {
    if (m_repeatDelayMode == 1) {
      if (!FramesDelayRanOut(this, m_repeatDelayFrames)) return CTCOND_NOTFIRED;
    } else if (!TicksDelayRanOut(this, m_repeatDelayTicks)) {
      return CTCOND_NOTFIRED;
    }
    RunActionList(m_actions, m_actionCount);
    // With a repeat count of 3, the first firing leaves 2, the next leaves 1 and returns here, and
    // the third leaves 0 and goes on to loop or finish.
    if (--m_repeatsLeft != 0) return CTCOND_FIRED;
    if (m_loop) {
      m_repeatPhase = 0;
      if (m_delayMode == 1)
        m_delayStartFrame = CTGetFrameCounter();
      else
        m_elapsed = 0;
      return CTCOND_LOOPED;
    }
  } else {
    // The delay starts again whenever it runs out, even if a check below then fails. It is
    // therefore the interval between checks, not a single wait.
    if (m_delayMode == 1) {
      if (!FramesDelayRanOut(this, m_delayFrames)) return CTCOND_NOTFIRED;
    } else if (m_delayMode == 2) {
      if (!TicksDelayRanOut(this, m_delayTicks)) return CTCOND_NOTFIRED;
    }
    for (int i = 0; i < m_prerequisiteCount; ++i) {
      // A prerequisite whose node does not exist is not met.
      const CTPrerequisite& p = m_prerequisites[i];
      if (!p.node || static_cast<int32_t>((p.node->m_flags >> 1) & 1) != p.requiredEnabled) return CTCOND_NOTFIRED;
    }
    if (!EvaluateConditionExpression(&m_expression)) return CTCOND_NOTFIRED;
    RunActionList(m_actions, m_actionCount);
    // A count below 2 leaves nothing to repeat, so such a node finishes after one firing, as in
    // mode 1.
    if (m_repeatMode == 2 && m_repeatCount >= 2) {
      m_repeatsLeft = m_repeatCount - 1;
      m_repeatPhase = 1;
      // The repeat delay must begin now. With another first delay mode, Load never set the tick
      // start, and the first wait would be measured from a stale value.
      if (m_repeatDelayMode == 1)
        m_delayStartFrame = CTGetFrameCounter();
      else
        m_elapsed = 0, m_delayStartTicks = CTGetTicks();
      return CTCOND_REPEATARMED;
    }
    // Modes other than 1 and 2 leave the node enabled, so it can fire again on a later call.
    if (m_repeatMode != 2 && m_repeatMode != 1) return CTCOND_FIRED;
  }
  if (m_deleteWhenDone) {
    // Out of the level with its subtree. Other conditions, level functions
    // and the tick's walk may have resolved these nodes: the sector keeps
    // them, switched off, until it goes, and clears those references.
    if (m_sector)
      m_sector->RemoveNode(this);
    else
      delete this;
    // No member may be used from here on, as the node may just have been deleted; the result tells
    // the caller so.
    return CTCOND_DELETED;
  }
  // The node stays in the level, but Evaluate turns back at its first check until the flag is set
  // again.
  m_flags &= ~CTNODE_ENABLED;
  return CTCOND_DISABLED;
}
