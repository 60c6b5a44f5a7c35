#include "speech/engines.h"

#include "app/settings.h"
#include "speech/speechfront.h"

void sapi4startup() {}
bool voiceenumeratorexists() { return false; }
void fillvoicelist() {}
void recordmode() {}
void selectvoice() {}
void switchenginekind(bool on) {
  sapi5 = on;
  voiceready = on;
}
