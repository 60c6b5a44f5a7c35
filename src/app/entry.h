// The application entry: creates the seven windows in order and runs.
#pragma once

// Creates the main window, the input dialog, the environment dialog, the
// voice settings dialog, the sounds dialog, the screen review window and the
// about box, in this order, each running its start-up handler.
void createwindows();
// Deletes them again (tests and the benchmark).
void destroywindows();

int zelkramain(int argc, char** argv);
