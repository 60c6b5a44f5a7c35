/*
 * Holds the shared speechstate and registers its reset, which unregisters the sink and clears the
 * attributes pointer before releasing the engine.
 */
#include "speech/speechstate.h"

#include "modulestate/modulestate.h"
#include "speech/speechfront.h"

speechstatetype speechstate;

namespace {
const bool registered = registerreset([] { speechstate.reset(); });
}  // namespace

void speechstatetype::reset() {
  if (ttsengine && voiceready) ttsengine->unregistersink();
  ttsattributes = nullptr;
  ttsengine.reset();
  voice5.reset();
  modeenumerator.reset();
  *this = speechstatetype{};
}
