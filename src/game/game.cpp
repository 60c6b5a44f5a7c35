#include "game/game.h"

// The game's statements arrive with the card game; until then a run ends at once.
void rungame() {}
