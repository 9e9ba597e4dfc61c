// Entry points of the display's video player, which is not built yet: until
// it is, they do nothing.
#include "engine/display/display_hooks.h"

