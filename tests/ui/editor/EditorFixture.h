#pragma once

#include "ui/editor/CoreEditor.h"
#include "ui/editor/EditorComponent.h"
#include "tests/support/PresetFixtures.h"
#include "hosts/product/ProAudioProcessorImpl.h"
#include "tests/support/RecordingEditorPlatform.h"
#include "model/SharedRes.h"
#include "tests/model/TestSupport.h"

#include <functional>

// A fresh processor and its editor on data folders of their own (user/ and
// common/ below a fresh folder, prepared by the test before anything opens
// them), with a recording platform in place of the desktop's.
struct EditorFixture
{
    using Prepare = std::function<void (const juce::File& userFolder, const juce::File& commonFolder)>;

    explicit EditorFixture (const juce::String& name, const Prepare& prepare = {}, const juce::File& userRoot = {})
        : root (testsupport::freshFolder (name)),
          savedUser (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_USER_DATA", {})),
          savedCommon (juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_COMMON_DATA", {}))
    {
        const auto userData = userRoot != juce::File() ? userRoot : root.getChildFile ("user");
        setenv ("SOLAVIN2_USER_DATA", userData.getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);

        // The data folders are <root>/Kestrane/SOLAVIN 2.
        SharedRes::deleteInstance();
        if (prepare)
            prepare (SharedRes::findUserDataFolder(), SharedRes::findCommonDataFolder());

        processor = std::make_unique<ProAudioProcessorImpl>();
    }

    ~EditorFixture()
    {
        editor.reset();
        processor.reset();
        SharedRes::deleteInstance();
        setenv ("SOLAVIN2_USER_DATA", savedUser.toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", savedCommon.toRawUTF8(), 1);
    }

    EditorComponent& openEditor()
    {
        editor.reset (dynamic_cast<EditorComponent*> (processor->createEditor()));
        return *editor;
    }

    SharedRes& shared() { return *SharedRes::getInstanceWithoutCreating(); }

    juce::File root;
    testsupport::ScopedRecordingPlatform recording;
    std::unique_ptr<ProAudioProcessorImpl> processor;
    std::unique_ptr<EditorComponent> editor;

private:
    const juce::String savedUser, savedCommon;
};
