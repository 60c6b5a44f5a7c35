// Creating the speech engines, listing and selecting voices, switching kinds.
#pragma once

// Start-up: creates the voice engine's enumerator; failures are absorbed.
void sapi4startup();
// Whether the voice enumerator could be created.
bool voiceenumeratorexists();
void fillvoicelist();
void recordmode();
void selectvoice();
// The engine-kind switch after its menu mark has become on: sets sapi5 and
// voiceready, writes the setting and plays the tone pair.
void switchenginekind(bool on);
