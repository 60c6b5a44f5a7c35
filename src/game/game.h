// The built-in BASIC program, the card game "Rada 21".
#pragma once

// Runs the game once, to one of its farewells.
void rungame();
