// The application entry: creates the seven windows in order and runs.
#pragma once

// Creates the main window and runs the application's start-up sequence,
// then creates the input dialog, the environment dialog, the voice settings
// dialog, the sounds dialog, the screen review window and the about box, in
// this order, each running its start-up handler, and connects the console's
// hooks to the windows. The entry owns the windows: no window publishes
// itself.
void createwindows();
// Deletes them again in the reverse order (tests and the benchmark).
void destroywindows();

int zelkramain(int argc, char** argv);
