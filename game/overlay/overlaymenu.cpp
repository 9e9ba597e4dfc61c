// Menu items and menus.
#include "game/overlay/overlaymenu.h"

#include <cstring>
#include <initializer_list>

#include "game/shell/control.h"
#include "game/shell/gamesettings.h"

// Menu input is turned into selection changes, highlight animations and callback events. Each
// Update steps the set's fade, reads the current controller, follows the item links to a
// selectable target, and swaps the highlight through SelectItem, which calls Deselect on the old
// item and HighlightItem on the new one. Items keep tables of resting values to return to, while
// the menu keeps the highlight styles. Items are added first and input is then enabled; until that
// happens Update handles no navigation or buttons. The last direction and button are shared by all
// menus, with -1 for none.
int32_t COverlayMenu::lastDirection = -1;
int32_t COverlayMenu::lastButton = -1;

// ---- Items ------------------------------------------------------------------

COverlayMenuItem::COverlayMenuItem(int32_t id) : identifier(id) {}

// Fills only the two resting tables and leaves the live properties alone. Rotation and the z
// position come from the zero fill. The tables differ in colour and gradient alone, so disabling
// an item changes its look and not its place.
void COverlayMenuItem::InitValues(float x, float y, const float colour[4], float er, float eg, float eb) {
  for (auto* table : {&normal, &disabled}) {
    float(&v)[OVP_COUNT][4] = *table;
    // v is a reference to the whole array, so sizeof covers every row; with a pointer it would
    // cover only the pointer's size.
    std::memset(v, 0, sizeof v);
    for (int i = 0; i < 4; ++i) v[OVP_SCALE][i] = 1.0f;
    v[OVP_POSITION][0] = x;
    v[OVP_POSITION][1] = y;
    v[OVP_POSITION][3] = 1.0f;
    v[OVP_EXTRA][0] = er;
    v[OVP_EXTRA][1] = eg;
    v[OVP_EXTRA][2] = eb;
    v[OVP_EXTRA][3] = 1.0f;
  }
  for (int i = 0; i < 4; ++i) {
    normal[OVP_COLOUR][i] = normal[OVP_GRADIENT][i] = colour[i];
    // Alpha is included, so a disabled item goes to half grey at half alpha whatever its own
    // colour is.
    disabled[OVP_COLOUR][i] = disabled[OVP_GRADIENT][i] = 0.5f;
  }
}

// Changes where the item comes to rest, not what it shows now; the value is used at the next
// Deselect or SetSelectable(1). The index is not checked and must be below OVP_COUNT.
void COverlayMenuItem::SetNormalProperty(int32_t index, float x, float y, float z, float w) {
  normal[index][0] = x;
  normal[index][1] = y;
  normal[index][2] = z;
  normal[index][3] = w;
}

void COverlayMenuItem::Deselect(float t) {
  // Running animations are stopped first, so a repeating highlight cannot go on pulling the
  // properties away from their resting values.
  StopAnimation(-1);
  highlighted = 0;
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    // HighlightItem skips scale under the same condition, so with keepScale set the scale stays
    // under the page's control.
    if (i == OVP_SCALE && keepScale) continue;
    // A property already at rest gets no animation. This matters to SelectItem, which asks whether
    // an item is still animating before it highlights it.
    if (std::memcmp(props[i], normal[i], sizeof normal[i]) == 0) continue;
    AnimateProperty(i, normal[i][0], normal[i][1], normal[i][2], normal[i][3], t, 0.0f, 0, OKF_SMOOTH);
  }
}

// Animates every property to the chosen table, scale included even with keepScale set. Navigation
// looks at the flag at once and does not wait for the time t to pass.
void COverlayMenuItem::SetSelectable(int32_t on, float t) {
  selectable = on;
  const float(&v)[OVP_COUNT][4] = on ? normal : disabled;
  for (int32_t i = 0; i < OVP_COUNT; ++i) AnimateProperty(i, v[i][0], v[i][1], v[i][2], v[i][3], t, 0.0f, 0, 0);
}

COverlayTextItem::COverlayTextItem(int32_t id, float x, float y, const char16_t* t, ResourceFont* f, float r,
                                   float g, float b, float a, uint32_t overlayFlags, uint32_t textFlags, float er,
                                   float eg, float eb)
    : COverlayMenuItem(id), COverlayText(x, y, t, f, r, g, b, a, overlayFlags, textFlags, er, eg, eb) {
  // COverlay is a virtual base and is not named in the initialiser list, so its default
  // constructor runs here and any arguments COverlayText passes to it are ignored. InitValues then
  // records the same position and colours as the resting state.
  const float colour[4] = {r, g, b, a};
  InitValues(x, y, colour, er, eg, eb);
}

COverlayImageItem::COverlayImageItem(int32_t id, float x, float y, float width, float height, ResourceTexture* t,
                                     float r, float g, float b, float a, uint32_t overlayFlags, uint32_t imageFlags)
    : COverlayMenuItem(id), COverlayImage(x, y, width, height, t, r, g, b, a, overlayFlags, imageFlags) {
  const float colour[4] = {r, g, b, a};
  // An image takes no extra colour, so its resting OVP_EXTRA is all ones.
  InitValues(x, y, colour, 1.0f, 1.0f, 1.0f);
}

// ---- The menu ---------------------------------------------------------------

COverlayMenu::COverlayMenu(GameState* o, void* u, OverlayMenuCallback cb, int32_t layerValue, const char* setName,
                           uint32_t f)
    : COverlaySet(layerValue, setName, f), owner(o), user(u), callback(cb) {
  // Stage one ends up red and stage two white, both at scale 1. Rotation and position keep the
  // zeros of the field initialiser, which as relative offsets mean no movement. Stage two stays
  // unused until a setter turns it on.
  for (int s = 0; s < 2; ++s) {
    for (int i = 0; i < 4; ++i) style[s][OVP_SCALE][i] = 1.0f;
    for (int i = 0; i < 4; ++i) style[s][OVP_EXTRA][i] = s == 0 ? 1.0f : 0.0f;
  }
  const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(style[0][OVP_COLOUR], red, sizeof red);
  std::memcpy(style[0][OVP_GRADIENT], red, sizeof red);
  for (int i = 0; i < 4; ++i) style[1][OVP_COLOUR][i] = style[1][OVP_GRADIENT][i] = 1.0f;
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    easing[i] = OKF_SMOOTH | OKF_PINGPONG;
    time[i] = 0.5f;
  }
}

void COverlayMenu::AddItem(COverlayMenuItem* item, COverlayMenuItem* u, COverlayMenuItem* d, COverlayMenuItem* l,
                           COverlayMenuItem* r) {
  // The set takes ownership of the item and deletes it with the rest. Links are stored one way
  // only: giving A a down link to B does not give B an up link to A. The last item added becomes
  // the current one, so a page that wants another start has to select it afterwards.
  if (item == nullptr) return;
  AddOverlay(item);
  item->up = u;
  item->down = d;
  item->left = l;
  item->right = r;
  current = item;
}

bool COverlayMenu::SelectItem(COverlayMenuItem* item) {
  // Without a current item or a target nothing changes, and Update uses the false result to skip
  // the move report.
  if (current == nullptr || item == nullptr) return false;
  current->Deselect(0.5f);
  current = item;
  // An item still returning from an earlier Deselect is not highlighted here. Its highlighted flag
  // is still 0, so the next Update that handles input does it.
  if (!item->IsAnimating(-1)) HighlightItem(item);
  return true;
}

void COverlayMenu::HighlightItem(COverlayMenuItem* item) {
  if (item == nullptr) return;
  item->highlighted = 1;
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    if (i == OVP_SCALE && item->keepScale) continue;
    // Rotation and position are offsets, so one style suits items at different places: an x of 10
    // moves an item at 100 to 110 and one at 200 to 210. The other properties are absolute.
    const int32_t relative = (i == OVP_ROTATION || i == OVP_POSITION) ? 1 : 0;
    const float* s1 = style[0][i];
    const float* s2 = style[1][i];
    const bool differs = std::memcmp(s1, item->props[i], 4 * sizeof(float)) != 0;
    if (!stage2[i]) {
      if (differs) item->AnimateProperty(i, s1[0], s1[1], s1[2], s1[3], time[i], delay[i], relative, easing[i]);
      continue;
    }
    // With two stages, the first is started without the loop and ping-pong bits and takes the
    // delay. The second keeps the full easing with no delay, so only the second can repeat.
    if (differs)
      item->AnimateProperty(i, s1[0], s1[1], s1[2], s1[3], time[i], delay[i], relative,
                            easing[i] & ~uint32_t(OKF_LOOP | OKF_PINGPONG));
    // Equal stages leave the second with no distance to cover, so it is not started.
    if (std::memcmp(s1, s2, 4 * sizeof(float)) != 0)
      item->AnimateProperty(i, s2[0], s2[1], s2[2], s2[3], time[i], 0.0f, relative, easing[i]);
  }
}

void COverlayMenu::SetHighlightStyle(int32_t stage, const float rotation[4], const float scale[4],
                                     const float position[4], const float colour[4], const float gradient[4],
                                     const float extra[4], float t, float d, uint32_t e) {
  // The order must match the OVP indices, because the loop uses i both for this array and for the
  // style table. Each argument must point at four floats.
  const float* v[OVP_COUNT] = {rotation, scale, position, colour, gradient, extra};
  const int s = stage ? 1 : 0;
  for (int32_t i = 0; i < OVP_COUNT; ++i) {
    std::memcpy(style[s][i], v[i], 4 * sizeof(float));
    // Time, delay and easing exist once per property and not per stage, so when both stages are
    // set the later call decides them for both.
    time[i] = t;
    delay[i] = d;
    easing[i] = e;
    if (s == 1) stage2[i] = 1;
  }
}

void COverlayMenu::SetHighlightProperty(int32_t stage, int32_t index, float x, float y, float z, float w, float t,
                                        float d, uint32_t e) {
  // Any nonzero stage counts as the second. Setting it also switches on the two-stage path for
  // this property, and no method here switches it off again.
  const int s = stage ? 1 : 0;
  style[s][index][0] = x;
  style[s][index][1] = y;
  style[s][index][2] = z;
  style[s][index][3] = w;
  time[index] = t;
  delay[index] = d;
  easing[index] = e;
  if (s == 1) stage2[index] = 1;
}

namespace {
// Back before every other button: with back and accept both down, the page
// is left rather than an item taken. (The controller keeps no separate word
// for accept's second binding, so accept is read once, in its place among the
// others.)
constexpr int kButtons[] = {10, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// The first button held, in the order above; -1 for none.
int32_t heldButton(const Controller& c) {
  // The order decides which button is seen when several are down: with 8 and 10 both held the
  // result is 10.
  for (int b : kButtons)
    if (c.Held(b)) return b;
  return -1;
}
}  // namespace

void COverlayMenu::EnableInput() {
  // A repeated call must not sample the buttons again, or a press not yet reported would be taken
  // as an old one.
  if (inputEnabled) return;
  // The cast is unchecked, so every set chained to a menu must itself be a menu.
  for (COverlaySet* s = this; s != nullptr; s = s->chain) static_cast<COverlayMenu*>(s)->inputEnabled = 1;
  // A button still down from the press that brought this page up (on a
  // screen that reads presses, not a menu) belongs to that screen: the page
  // takes a button only once it has been released and pressed anew. And a
  // button reported by an earlier page and released since (while no menu
  // was listening) is not still down.
  lastButton = heldButton(Controllers[CurrentController & 3]);
}

// Stops navigation and buttons for the whole chain. Fades go on, since Update runs the base class
// before it looks at the flag.
void COverlayMenu::DisableInput() {
  if (!inputEnabled) return;
  for (COverlaySet* s = this; s != nullptr; s = s->chain) static_cast<COverlayMenu*>(s)->inputEnabled = 0;
}

void COverlayMenu::Chain(COverlaySet* set) {
  COverlaySet::Chain(set);
  if (set == nullptr) return;
  // A chained menu still navigates, but its Update returns before the buttons, so a press is
  // reported by the head of the chain alone.
  set->flags |= OSF_NO_INPUT;
  if (attached != nullptr) set->flags &= ~uint32_t(OSF_VISIBLE);
}

void COverlayMenu::SetAttachedSet(COverlaySet* set) {
  attached = set;
  // Only the flag is cleared; alpha and any fade stay as they were. Drawing stops, but updates
  // depend on OSF_UPDATED, so the hidden menus can still take input.
  for (COverlaySet* s = this; s != nullptr; s = s->chain) s->flags &= ~uint32_t(OSF_VISIBLE);
}

void COverlayMenu::Report(int32_t event, COverlayMenuItem* a, COverlayMenuItem* b, int32_t code) {
  // The result of the callback is not used. Update goes on reading the menu after a report, so a
  // callback must not delete it.
  if (callback != nullptr) callback(owner, user, event, a, b, code);
}

namespace {
// The first selectable item along one link from `from` (not `from` itself);
// null when the links run out, `from` when they lead back to it.
COverlayMenuItem* walk(COverlayMenuItem* from, COverlayMenuItem* COverlayMenuItem::*link) {
  // The member pointer lets one loop serve both up and down. With A above B above C and B
  // disabled, walking down from A gives C. The links have to end in null or lead back to the start
  // for the loop to finish.
  COverlayMenuItem* i = from->*link;
  while (i != nullptr && i != from) {
    if (i->selectable) return i;
    i = i->*link;
  }
  return i;
}
}  // namespace

void COverlayMenu::Update() {
  COverlaySet::Update();
  // Counts even while input is off, so the first direction after a long wait is taken at once.
  navTimer += FrameTime;
  if (!inputEnabled) return;
  if (inputDelay > 0.0f) {
    // The frame that uses up the delay is skipped as well: 0.05 at 0.02 per frame skips three
    // frames and the fourth reads input.
    inputDelay -= FrameTime;
    return;
  }
  // Highlights the starting item, and also one whose highlight SelectItem put off.
  if (current != nullptr && !current->highlighted) HighlightItem(current);
  // The mask keeps the index within 0 to 3.
  const Controller& c = Controllers[CurrentController & 3];
  const float sx = c.left.x, sy = c.left.y;
  int32_t direction = -1;
  // The tests run down, up, left, right, and the first match wins. One timer serves both axes, so
  // a held direction repeats each time the timer passes the limit, and a new direction pressed
  // sooner waits for it too.
  if ((c.Held(3) || sy > 0.5f) && navTimer > repeatV) direction = 3;
  else if ((c.Held(2) || sy < -0.5f) && navTimer > repeatV) direction = 2;
  else if ((c.Held(0) || sx < -0.5f) && navTimer > repeatH) direction = 0;
  else if ((c.Held(1) || sx > 0.5f) && navTimer > repeatH) direction = 1;
  if (direction >= 0) {
    navTimer = 0.0f;
    COverlayMenuItem* target = nullptr;
    if (current != nullptr) {
      if (direction == 2 || direction == 3) {
        target = walk(current, direction == 2 ? &COverlayMenuItem::up : &COverlayMenuItem::down);
      } else {
        COverlayMenuItem* side = direction == 0 ? current->left : current->right;
        target = side;
        // A disabled neighbour stands for its column: the search goes down from it to the first
        // selectable item. If there is none, the target is the neighbour's link back the other
        // way. When that leads to the current item, the move is reported with the same item twice.
        if (side != nullptr && !side->selectable) {
          COverlayMenuItem* found = nullptr;
          for (COverlayMenuItem* i = side->down; i != nullptr && i != side; i = i->down) {
            if (i->selectable) {
              found = i;
              break;
            }
          }
          target = found != nullptr ? found : (direction == 0 ? side->right : side->left);
        }
      }
    }
    if (current == nullptr || target == current) {
      // Reported although nothing moved, so the page can act on a direction pressed against an
      // edge that links back or on a menu without items.
      Report(OME_MOVE, current, current, direction);
    } else if (target != nullptr) {
      COverlayMenuItem* old = current;
      if (SelectItem(target)) Report(OME_MOVE, old, target, direction);
    }
    // Set even when no target was found, so the release event still follows.
    lastDirection = direction;
  } else if (!c.Held(0) && !c.Held(1) && !c.Held(2) && !c.Held(3) && sx > -0.5f && sx < 0.5f && sy > -0.5f &&
             sy < 0.5f && lastDirection >= 0) {
    // Reached once all four directions are up and the stick is strictly inside 0.5 on both axes.
    // Clearing lastDirection makes it a single report.
    Report(OME_RELEASED, current, current, lastDirection);
    lastDirection = -1;
  }
  if (flags & OSF_NO_INPUT) return;
  const int32_t button = heldButton(c);
  if (button != lastButton) {
    const int32_t previous = lastButton;
    // Stored before the callbacks, because one of them may enable another menu, and EnableInput
    // writes this shared value itself.
    lastButton = button;
    // A change between two held buttons gives both events, the new one first: going from 8 to 10
    // reports 10 down and then 8 up. The up event therefore means that 8 is no longer the first
    // held button.
    if (button >= 0) Report(OME_BUTTON_DOWN, nullptr, current, button);
    if (previous >= 0) Report(OME_BUTTON_UP, nullptr, current, previous);
  }
}
