// A voice dialog over the recording stand-ins, in a fresh working folder.
#pragma once
#include <gtest/gtest.h>

#include "base/settings.h"
#include "braille/brailletable.h"
#include "formats/profile.h"
#include "ui/ui.h"
#include "dialogs/voicedialog.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "support/standins.h"
#include "support/testsupport.h"

class SpeechFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    standins::useforengines();
    sapi4startup();
    speechstate.keynames[0] = {'A', "velké a"};
    speechstate.keynames[1] = {'a', "a"};
    speechstate.keynames[2] = {'<', "<say-as interpret-as=\"characters\">&lt;</say-as>"};
    destroyvoicedialog();
    createvoicedialog();
    // Drops what the setup itself recorded; tests compare the whole recording.
    standins::take();
  }
  void TearDown() override {
    // Cleared before pending messages run, as a test's hook may refer to locals that are gone by
    // now.
    standins::ontext = nullptr;
    processmessages();
    standins::take();
  }
};
