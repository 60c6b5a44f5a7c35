/*
 * Defines three strings shared across the program, empty at start.
 */
#include "braille/keynames.h"

std::string brailletablefile;
std::string keynamefile;
std::string currentprefix;
