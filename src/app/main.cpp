/*
 * Passes the command line to zelkramain, whose result becomes the exit status.
 */
#include "app/entry.h"

int main(int argc, char** argv) { return zelkramain(argc, argv); }
