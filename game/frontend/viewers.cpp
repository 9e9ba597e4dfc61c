// The evidence and weapons viewers: a turning model of the current object
// beside its text, left and right to change it, up and down to turn it.
#include <initializer_list>
#include <iterator>
#include <cstdlib>

#include "engine/actor/zactor.h"
#include "engine/kernel/zkernel.h"
#include "game/frontend/frontend.h"
#include "game/overlay/menusound.h"
#include "game/shell/bootgamestate.h"
#include "game/shell/gamesettings.h"
#include "game/shell/gamestats.h"
#include "game/shell/resourcestringtable.h"

namespace {

// Runs two viewers, evidence at index 0 and weapons at index 1, through one set of methods that
// take the index and look up their differences in kData. BuildViewerPage creates the menu, text
// and models, and PrepareViewer refreshes them from the unlock bits. OpenViewer finds models still
// missing and creates a light, which CloseViewer deletes again. OnViewerInput changes the current
// object or turns it, keeping index and angle in the Viewer record. ReleaseViewerModels drops the
// model instances, after which bindModel can make them anew.
constexpr float kLight = 225.0f / 255.0f;
// About 35 degrees in radians, the unit implied by the wrap at 6.28319 in OnViewerInput.
constexpr float kTilt = 0.610865f;

// The position of a model is also its unlock bit and its place in the string table, so neither
// this list nor the weapons one can be reordered on its own.
const char* const kEvidenceModels[15] = {"money_large.obe",     "o_evidence_drug.obe", "o_orchid_vial.obe",
                                         "o_bank_blueprint.obe", "o_let_littlems.obe", "o_grell_necklace.obe",
                                         "o_cannister.obe",      "o_gflyer.obe",        "o_cigars.obe",
                                         "o_flintlock_gunhp.obe", "o_island_map.obe",   "o_cigar_cutter.obe",
                                         "o_police_radio.obe",   "o_evidence_photo.obe", "o_gold_enforcer.obe"};
const char* const kWeaponModels[14] = {"45c.obe",  "45s.obe",          "9mm.obe",   "9mm_silenced.obe", "enforcer.obe",
                                       "12guage.obe", "spas12.obe",    "mp5.obe",   "uzi.obe",          "smg_tactical.obe",
                                       "ak47.obe", "m4_carbine.obe",   "steyguer.obe", "psg1.obe"};

// What differs between the two viewers. The word field is the index of the totals word whose bits
// say which objects are unlocked, and count must match the length of models.
struct ViewerData {
  int32_t count;
  const char* const* models;
  float placeX;
  float startAngle;
  int32_t lightLevel;
  int32_t word;
};
const ViewerData kData[2] = {{15, kEvidenceModels, -140.0f, -5.8f, 64, GSW_EVIDENCE},
                             {14, kWeaponModels, -125.0f, -2.6f, 127, GSW_WEAPONS}};

FrontEndGameState* fe(GameState* s) { return static_cast<FrontEndGameState*>(s); }

bool unlocked(int32_t weapons, int32_t index) {
  return (GameTotalsRecord().words[kData[weapons].word] >> index) & 1;
}

// The model's instance once its actor is in memory (made on first need).
void bindModel(OverlayModelSource* source, const char* name) {
  // An existing instance is kept, so the call can be repeated freely. If the actor is not found,
  // the instance stays null and a later call tries again.
  if (source->instance != nullptr) return;
  auto* actor = reinterpret_cast<ZActor*>(zFindResource(ZRESOURCETYPE_ACTR, zkStringCRC(name), 0, 0, 0));
  if (actor == nullptr) return;
  source->instance = zaCreateActorInstance(nullptr, actor, 0, __FILE__, __LINE__);
}

void setRotation(COverlayModel* m, float angle) {
  ZQuaternion q;
  zQuaternionFromAnglesXYZ(&q, kTilt, angle, 0.0f);
  m->SetModelRotation(q.x, q.y, q.z, q.w);
}

}  // namespace

void FrontEndGameState::BuildViewerPage(int32_t weapons) {
  const float sx = FeScaleX(), sy = FeScaleY();
  const float w = TheGameSettings != nullptr ? float(TheGameSettings->screenWidth) : 640.0f;
  const float h = TheGameSettings != nullptr ? float(TheGameSettings->screenHeight) : 480.0f;
  Viewer& v = viewers[weapons];
  const ViewerData& d = kData[weapons];
  v.menu = new COverlayMenu(this, nullptr, &OnViewerInput, 0, nullptr, 3);
  // The viewer index travels in the user pointer, which is how the shared callback knows which
  // viewer an event belongs to.
  v.menu->user = reinterpret_cast<void*>(intptr_t(weapons));
  overlayManager->AddSet(v.menu);
  const float zero[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1};
  v.menu->SetHighlightStyle(0, zero, one, zero, one, one, one, 0.3f, 0.0f, 0);
  auto* a = new COverlayTextItem(0, 0, 0, u" ", GameFont, 0, 0, 0, 1, 0, 0, 1, 1, 1);
  auto* b = new COverlayTextItem(1, 0, 0, u" ", GameFont, 0, 0, 0, 1, 0, 0, 1, 1, 1);
  // Two blank items are each other's neighbour in all four directions, so a press either way has
  // somewhere to go. OnViewerInput ignores the items and looks only at the code.
  v.menu->AddItem(a, b, b, b, b);
  v.menu->AddItem(b, a, a, a, a);
  ComposeViewerText(weapons);
  const float c[4] = {kLight, kLight, kLight, 1};
  v.text = new COverlayText(5.0f * sx, 150.0f * sy, 250.0f, sy, -3.0f * sy, v.buffer, GameFont, c, 0x21, 5, 0xB0, 1,
                            1, 1);
  v.menu->AddOverlay(v.text);
  v.text->SetProperty(OVP_SCALE, sx, sy, 0, 0);
  const char* const arrowNames[4] = {"arrowleft.bmp", "arrowleft2.bmp", "arrowright.bmp", "arrowright2.bmp"};
  for (int i = 0; i < 4; ++i) {
    v.arrows[i] = new COverlayImage((i < 2 ? -250.0f : -50.0f) * sx, 0, 32.0f * sx, 32.0f * sy,
                                    FeTexture(arrowNames[i]), 1, 1, 1, (i & 1) ? 0.0f : 1.0f, OVF_BLEND0, 0);
    v.menu->AddOverlay(v.arrows[i]);
  }
  v.angle = d.startAngle;
  v.index = 0;
  const float centre[4] = {0, 0, 0, 1};
  for (int32_t i = 0; i < d.count; ++i) {
    bindModel(&v.sources[i], d.models[i]);
    // Only the first object starts in its viewing place; the others wait off to the left at -600.
    // Each overlay points at its source, so an instance bound later needs no new overlay.
    const float x = i == 0 ? d.placeX : -600.0f, y = i == 0 ? 0.0f : -100.0f;
    v.models[i] = new COverlayModel(x * sx, y * sy, w, h, &v.sources[i], centre, 200.0f, 0.3f, 0.3f, 0.3f, 1,
                                    OVF_BLEND0, 0x13, 0);
    v.menu->AddOverlay(v.models[i]);
  }
  if (!weapons) {
    v.models[3]->modelScale = 0.5f;
    v.models[6]->modelScale = 0.65f;
  }
  setRotation(v.models[0], v.angle);
  v.locked = new COverlayImage(-150.0f * sx, 0, 160.0f * sx, 160.0f * sy, FeTexture("locked.bmp"), 1, 1, 1, 0,
                               OVF_BLEND0, 0);
  v.menu->AddOverlay(v.locked);
  v.menu->SetRepeatDelays(0.3f, 0.0f);
  v.menu->Hide(0.0f, 0.0f);
  v.menu->DisableInput();
}

void FrontEndGameState::ReleaseViewerModels() {
  for (Viewer& v : viewers)
    for (OverlayModelSource& s : v.sources) {
      if (s.instance != nullptr) zaDeleteActorInstance(s.instance);
      // Clearing the pointer prevents a second delete and lets bindModel create the instance
      // again.
      s.instance = nullptr;
    }
}

// Writes the current object's text into the viewer's buffer, or an empty text if it is locked or
// the table is missing. The caller hands the buffer to the overlay.
void FrontEndGameState::ComposeViewerText(int32_t weapons) {
  Viewer& v = viewers[weapons];
  const int32_t i = v.index;
  if (!unlocked(weapons, i) || characterTable == nullptr) {
    v.buffer[0] = 0;
    return;
  }
  if (weapons) {
    // Weapons have seven strings each, of which the name, class and description are 0, 1 and 6:
    // for weapon 5 that is base + 35, 36 and 41. Evidence has two, so object 4 uses base + 8 and
    // 9.
    const int32_t base = characterTable->FindIndex("STR_COLT45_NAME");
    zkWideSnprintf(v.buffer, int(std::size(v.buffer)), "%S %S\\n%S %S\\n\\n\\n\\n%S %S", FeText("STR_WEAPONS_NAME"),
                  characterTable->GetString(base + 7 * i), FeText("STR_WEAPONS_CLASS"),
                  characterTable->GetString(base + 7 * i + 1), FeText("STR_WEAPONS_DESC"),
                  characterTable->GetString(base + 7 * i + 6));
  } else {
    const int32_t base = characterTable->FindIndex("STR_CASH_NAME");
    zkWideSnprintf(v.buffer, int(std::size(v.buffer)), "%S\\n\\n\\n\\n%S %S", characterTable->GetString(base + 2 * i),
                  FeText("STR_WEAPONS_DESC"), characterTable->GetString(base + 2 * i + 1));
  }
}

void FrontEndGameState::PrepareViewer(int32_t weapons) {
  Viewer& v = viewers[weapons];
  if (v.menu == nullptr) return;
  const float sx = FeScaleX(), sy = FeScaleY();
  ComposeViewerText(weapons);
  v.text->SetText(v.buffer, nullptr);
  const bool any = GameTotalsRecord().words[kData[weapons].word] != 0;
  // Only the evidence viewer has its menu entry switched here. With nothing found yet the entry
  // cannot be selected, and the model needs no preparing.
  if (!weapons && evidence != nullptr) {
    evidence->items[2]->SetSelectable(any, 0.0f);
    evidence->items[2]->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    if (!any) return;
  }
  COverlayModel* m = v.models[v.index];
  if (unlocked(weapons, v.index)) {
    v.locked->SetPropertyComponent(OVP_COLOUR, 3, 0.0f);
    m->SetProperty(OVP_POSITION, kData[weapons].placeX * sx, 0, 0, 0);
    setRotation(m, v.angle);
  } else {
    v.locked->SetPropertyComponent(OVP_COLOUR, 3, 1.0f);
    if (!weapons) m->SetProperty(OVP_POSITION, -600.0f * sx, -100.0f * sy, 0, 0);
  }
}

void FrontEndGameState::OpenViewer(int32_t weapons) {
  Viewer& v = viewers[weapons];
  // The pages are built as the front end starts, which after a stage is
  // before its package is in memory again: the models are looked up here.
  const ViewerData& d = kData[weapons];
  for (int32_t i = 0; i < d.count; ++i) bindModel(&v.sources[i], d.models[i]);
  // The turn PrepareViewer gave the current model was lost when that model
  // had no instance yet: it is given again to the one just found.
  if (unlocked(weapons, v.index) && v.models[v.index] != nullptr) setRotation(v.models[v.index], v.angle);
  OpenSubScreen(evidence, v.menu, 0.6f);
  // The light exists only while the viewer is open. Each opening needs its CloseViewer, since a
  // second opening would overwrite the pointer to the first light.
  v.light = zaCreateLight(nullptr, 0);
  if (v.light != nullptr) {
    const ZVector dir{1.0f, 0.0f, -1.0f, 0.0f};
    zaSetDirectionalLight(v.light, &dir);
    const int32_t l = kData[weapons].lightLevel;
    zaSetLightColour(v.light, l, l, l);
    zaEnableLight(v.light, 1);
  }
  v.lightOn = 1;
}

void FrontEndGameState::CloseViewer(int32_t weapons) {
  Viewer& v = viewers[weapons];
  if (v.menu != nullptr) CloseSubScreen(evidence, v.menu);
  if (v.light != nullptr) {
    zaEnableLight(v.light, 0);
    zaDeleteLight(v.light);
    v.light = nullptr;
  }
  v.lightOn = 0;
}

int32_t FrontEndGameState::OnViewerInput(GameState* owner, void* user, int32_t event, COverlayMenuItem*,
                                         COverlayMenuItem*, int32_t code) {
  FrontEndGameState* s = fe(owner);
  // Reduces the user value to 0 or 1 so that it can index viewers and kData.
  const int32_t weapons = int32_t(reinterpret_cast<intptr_t>(user)) != 0;
  Viewer& v = s->viewers[weapons];
  const ViewerData& d = kData[weapons];
  const float sx = FeScaleX(), sy = FeScaleY();
  if (event == OME_BUTTON_DOWN && code == 10) {
    if (s->descriptions[0] != nullptr) s->descriptions[0]->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.5f, 0.0f, 0);
    PlayMenuSampleByName("s_chamber_pistol.wav", 0);
    s->CloseViewer(weapons);
    return 1;
  }
  if (event != OME_MOVE) return 1;
  if (code == 2 || code == 3) {
    v.angle += code == 2 ? 0.05f : -0.05f;
    // Keeps the angle within one turn. The negative start angles are brought in by the first
    // press: -5.8 + 0.05 becomes about 0.53, which faces the same way.
    if (v.angle > 6.28319f) v.angle -= 6.28319f;
    if (v.angle < 0.0f) v.angle += 6.28319f;
    setRotation(v.models[v.index], v.angle);
    return 1;
  }
  const int32_t p = v.index;
  int32_t n = p + (code == 1 ? 1 : -1);
  if (n < 0) n = d.count - 1;
  if (n >= d.count) n = 0;
  // Weapon 2 is passed over in both directions: right from 1 goes to 3, and left from 3 goes to 1.
  if (weapons && n == 2) n = code == 1 ? 3 : 1;
  v.index = n;
  const bool left = code == 0;
  // The old model leaves to the left, upwards on a left press and downwards on a right one, and an
  // unlocked new model enters from the opposite height.
  v.models[p]->AnimateProperty(OVP_POSITION, -600.0f * sx, (left ? 100.0f : -100.0f) * sy, 0, 0, 0.3f, 0.0f, 0,
                               0x12000);
  if (unlocked(weapons, n)) {
    v.locked->FinishAnimation(OVP_COLOUR);
    v.locked->AnimateComponent(OVP_COLOUR, 3, 0.0f, 0.25f, 0.0f, 0);
    v.models[n]->SetProperty(OVP_POSITION, -600.0f * sx, (left ? -100.0f : 100.0f) * sy, 0, 0);
    v.models[n]->AnimateProperty(OVP_POSITION, d.placeX * sx, 0, 0, 0, 0.3f, 0.0f, 0, 0xC000);
    // The angle belongs to the viewer, not the model, so the new model must be given it or it
    // would appear with the turn it last had.
    setRotation(v.models[n], v.angle);
  } else {
    v.locked->FinishAnimation(OVP_COLOUR);
    v.locked->AnimateComponent(OVP_COLOUR, 3, 1.0f, 0.25f, 0.0f, 0);
    v.locked->SetProperty(OVP_SCALE, 1.05f, 1.05f, 0, 0);
    v.locked->FinishAnimation(OVP_SCALE);
    v.locked->AnimateProperty(OVP_SCALE, 1, 1, 0, 0, 0.5f, 0.0f, 0, 0);
  }
  // Reads v.index, so it has to come after the new index is stored above.
  s->ComposeViewerText(weapons);
  v.text->SetText(v.buffer, nullptr);
  COverlayImage* arrow = v.arrows[left ? 0 : 2];
  COverlayImage* lit = v.arrows[left ? 1 : 3];
  FlashArrow(arrow, lit);
  PlayMenuSound(2);
  return 1;
}
