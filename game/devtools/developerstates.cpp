/*
 * Builds the game state object that matches a request's state id, one class for each of the four
 * developer tools. Null can also mean the allocation failed, so it is no proof of an unknown id.
 */
#include "game/devtools/developerstates.h"

#include <new>

#include "game/devtools/browsers.h"
#include "game/devtools/effecteditor.h"
#include "game/devtools/objectviewer.h"
#include "game/shell/gamestate.h"

GameState* CreateDeveloperState(const GameStateRequest* request, const char* name) {
  switch (request->stateId) {
    case GAMESTATE_OBJECTVIEWER: return new (std::nothrow) ObjectViewerGameState(request, name);
    case GAMESTATE_TEXTUREBROWSER: return new (std::nothrow) TextureBrowserGameState(request, name);
    case GAMESTATE_SOUNDFXBROWSER: return new (std::nothrow) SoundfxBrowserGameState(request, name);
    case GAMESTATE_EFFECTSEDITOR: return new (std::nothrow) EffectEditorGameState(request, name);
    default: return nullptr;
  }
}
