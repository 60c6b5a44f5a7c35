// A voice dialog over the recording stand-ins, in a fresh working folder.
#pragma once
#include <gtest/gtest.h>

#include "base/settings.h"
#include "braille/keynames.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "speech/voicedialog.h"
#include "speech/engines.h"
#include "speech/speechfront.h"
#include "standins.h"
#include "support/testsupport.h"

class SpeechFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::freshworkdir();
    standins::holds = false;
    standins::ontext = nullptr;
    standins::pitchmissing = false;
    standins::voicenames = {"Anna", "Jakub", "Petr"};
    makevoiceenumerator = [] { return std::make_unique<standins::enumerator>(); };
    makesystemvoice = [] { return std::make_unique<standins::voice>(); };
    sapi4startup();
    voiceready = sapi4speaking = sapi5speaking = false;
    keynames = {};
    keynames[0] = {'A', "velké a"};
    keynames[1] = {'a', "a"};
    keynames[2] = {'<', "<say-as interpret-as=\"characters\">&lt;</say-as>"};
    delete voicedialog;
    voice5.reset();
    new VoiceDialog;
    standins::take();
  }
  void TearDown() override {
    standins::ontext = nullptr;
    processmessages();
    standins::take();
  }
};
