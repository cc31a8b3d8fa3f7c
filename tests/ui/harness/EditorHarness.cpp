// The GUI harness: the real processor and its editor in a real top-level
// window, the way a host shows them, driven over standard input by a test
// program that works the window with real X pointer and key events.
//
// One command a line on standard input, one JSON answer a line on standard
// output (see docs/testing.md, "GUI harness"). Commands are carried out on
// the message thread, also while a modal box runs its own loop, so a driver
// can list the boxes that are up and click them away. The data folders are
// the ones that SOLAVIN2_USER_DATA and SOLAVIN2_COMMON_DATA name; the
// desktop's file browser and document opener are only recorded, message
// boxes are real.
//
// With the argument --plugin the program stands in for a plug-in that a host
// loaded (as a VST3): its editor then has the value fields that plug-ins have
// in such hosts, which lift themselves onto the desktop while they have the
// keyboard focus. With --closed it starts with no editor, as a host that
// loads a session and shows none; `open` then shows it.
//
// Exit status: 0, or 1 when a JUCE assertion fired (Debug builds).

#include "ui/widgets/ComponentContainer.h"
#include "ui/editor/CoreEditor.h"
#include "ui/editor/EditorComponent.h"
#include "ui/widgets/LayoutScrollComponent.h"
#include "hosts/product/ProAudioProcessorImpl.h"
#include "tests/support/PresetFixtures.h"
#include "tests/support/RecordingEditorPlatform.h"
#include "model/SharedRes.h"
#include "tests/support/XInput.h"
#include "tests/ui/harness/WindowSystemProbe.h"

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

namespace
{
// The window's place on the screen: away from the screen's corner, where a
// pointer parked at (0, 0) would hover over nothing.
constexpr int windowX = 40, windowY = 30;

// How long the main loop dispatches before it looks whether to end.
constexpr int dispatchSliceMs = 100;

std::atomic<int> assertionsFired { 0 };

// JUCE's assertions (Debug builds log them) are counted and shown on stderr.
class AssertionCounter : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        if (message.startsWith ("JUCE Assertion failure"))
            ++assertionsFired;
        std::cerr << message << std::endl;
    }
};

// A host's window: it holds the editor and follows its size.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor& editorToShow) : editor (editorToShow)
    {
        setOpaque (true);
        addAndMakeVisible (editor);
        setBounds (windowX, windowY, editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == &editor)
            setSize (editor.getWidth(), editor.getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    juce::AudioProcessorEditor& editor;
};

juce::var rectangle (juce::Rectangle<int> r)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("x", r.getX());
    object->setProperty ("y", r.getY());
    object->setProperty ("w", r.getWidth());
    object->setProperty ("h", r.getHeight());
    return object;
}

juce::var strings (const juce::StringArray& texts)
{
    juce::Array<juce::var> list;
    for (const auto& text : texts)
        list.add (text);
    return list;
}

juce::var error (const juce::String& text)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("error", text);
    return object;
}

// A component by its path from the root: at a kq::ComponentContainer the
// longest registered path, elsewhere a child by its name.
juce::Component* findByPath (juce::Component& root, const juce::String& path)
{
    const auto parts = juce::StringArray::fromTokens (path, "/", {});
    juce::Component* current = &root;

    for (int i = 0; i < parts.size();)
    {
        if (auto* container = dynamic_cast<kq::ComponentContainer*> (current))
        {
            bool found = false;
            for (int end = parts.size(); end > i && ! found; --end)
            {
                juce::StringArray sub;
                for (int k = i; k < end; ++k)
                    sub.add (parts[k]);
                if (auto* node = container->findNode (sub.joinIntoString ("/")); node != nullptr && node->component != nullptr)
                {
                    current = node->component.getComponent();
                    i = end;
                    found = true;
                }
            }
            if (found)
                continue;
        }

        juce::Component* next = nullptr;
        for (auto* child : current->getChildren())
            if (child->getName() == parts[i])
                next = child;
        if (next == nullptr)
            return nullptr;
        current = next;
        ++i;
    }
    return current;
}

// What the processor tells its host: parameter values and gestures, as a
// host's listener hears them ("207 0.8333", "begin 149", "end 149").
class HostRecorder : public juce::AudioProcessorListener
{
public:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        events.add (juce::String (index) + " " + juce::String (value, 4));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }

    juce::StringArray events;
};

// Where a click first arrives in the output: the processor prepared afresh at
// 44.1 kHz, half a second of silence (any switch fade is over), then one
// sample of 1 in both inputs. The first output sample above -20 dB counts:
// a direct path, not the faint early taps before it. The energy of the whole
// second tells one sound from another.
juce::var renderClick (ProAudioProcessorImpl& processor)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512, silenceBlocks = 44, clickBlocks = 44;
    constexpr float threshold = 0.1f;

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int b = 0; b < silenceBlocks; ++b)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    int arrival = -1, peakAt = -1;
    float peak = 0.0f;
    double energy = 0.0;
    for (int b = 0; b < clickBlocks; ++b)
    {
        buffer.clear();
        if (b == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        processor.processBlock (buffer, midi);

        for (int i = 0; i < blockSize; ++i)
        {
            const float level = juce::jmax (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (1, i)));
            energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i) + (double) buffer.getSample (1, i) * buffer.getSample (1, i);
            if (arrival < 0 && level > threshold)
                arrival = b * blockSize + i;
            if (level > peak)
            {
                peak = level;
                peakAt = b * blockSize + i;
            }
        }
    }

    auto* answer = new juce::DynamicObject();
    answer->setProperty ("ok", true);
    answer->setProperty ("arrival", arrival);
    answer->setProperty ("peakAt", peakAt);
    answer->setProperty ("peak", peak);
    answer->setProperty ("energy", energy);
    return answer;
}

class Harness
{
public:
    explicit Harness (bool editorShown)
    {
        EditorPlatform::install (&platform);
        processor = std::make_unique<ProAudioProcessorImpl>();
        processor->addListener (&host);
        if (editorShown)
            open();
    }

    ~Harness()
    {
        close();
        processor.reset();
        EditorPlatform::install (nullptr);
    }

    // Carries out one command line; the answer is one JSON value.
    juce::var run (const juce::String& line, bool& quit)
    {
        const auto command = line.upToFirstOccurrenceOf (" ", false, false).trim();
        const auto argument = line.fromFirstOccurrenceOf (" ", false, false).trim();
        auto* answer = new juce::DynamicObject();
        juce::var result (answer);
        answer->setProperty ("ok", true);

        if (command == "ping")
            return result;

        if (command == "quit")
        {
            quit = true;
            close();
            processor.reset();
            answer->setProperty ("assertions", assertionsFired.load());
            return result;
        }

        if (command == "assertions")
        {
            answer->setProperty ("assertions", assertionsFired.load());
            return result;
        }

        if (command == "log")
        {
            answer->setProperty ("events", strings (platform.events));
            return result;
        }

        if (command == "files")
        {
            // What the next file chooser answers: paths separated by "|".
            juce::Array<juce::File> files;
            for (const auto& path : juce::StringArray::fromTokens (argument, "|", {}))
                files.add (juce::File (path));
            platform.fileAnswers.push_back (files);
            return result;
        }

        if (command == "modal")
        {
            answer->setProperty ("boxes", modalBoxes());
            return result;
        }

        if (command == "open")
        {
            if (processor == nullptr)
                return error ("the processor was destroyed");
            open();
            return result;
        }

        if (command == "close")
        {
            close();
            return result;
        }

        if (command == "destroy")
        {
            // A host removing the plug-in while its window is open: the
            // window, its editor and the processor go at once, with whatever
            // messages and timers are still pending.
            close();
            processor.reset();
            return result;
        }

        if (command == "state")
            return state();

        if (processor != nullptr)
            if (auto model = modelCommand (command, argument); ! model.isVoid())
                return model;

        if (command == "pointer")
        {
            // The component the pointer is over as the program last heard
            // from X: a driver waits for it before it clicks, since a window
            // that has just appeared is not yet on the screen or not yet told
            // that the pointer is there. Asked with no editor too: a box can
            // outlive the plug-in it came from.
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            answer->setProperty ("name", under != nullptr ? under->getName() : juce::String());
            if (under != nullptr)
                answer->setProperty ("screen", rectangle (under->getScreenBounds()));
            return result;
        }

        if (command == "tooltip")
        {
            // The process's tooltip window while it is on the screen: where,
            // and "tooltip <file>" keeps its picture as JUCE draws it. Also
            // whether JUCE has set up its window system (asked first: the
            // desktop below sets it up).
            answer->setProperty ("windowSystem", isJuceWindowSystemSetUp());
            juce::Component* tip = nullptr;
            for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
                if (auto* window = dynamic_cast<juce::TooltipWindow*> (juce::Desktop::getInstance().getComponent (i)))
                    tip = window;
            answer->setProperty ("showing", tip != nullptr && tip->isShowing());
            if (tip != nullptr && tip->isShowing())
            {
                answer->setProperty ("screen", rectangle (tip->getScreenBounds()));
                if (argument.isNotEmpty())
                {
                    const juce::File file (argument);
                    file.deleteFile();
                    juce::FileOutputStream out (file);
                    juce::PNGImageFormat().writeImageToStream (tip->createComponentSnapshot (tip->getLocalBounds()), out);
                }
            }
            return result;
        }

        if (editor == nullptr)
            return error ("no editor is open");

        if (command == "window")
        {
            answer->setProperty ("bounds", rectangle (window->getScreenBounds()));
            return result;
        }

        if (command == "bounds")
        {
            auto* component = findByPath (*editor, argument);
            answer->setProperty ("found", component != nullptr);
            if (component != nullptr)
            {
                answer->setProperty ("screen", rectangle (component->getScreenBounds()));
                answer->setProperty ("local", rectangle (component->getBounds()));
                answer->setProperty ("visible", component->isVisible());
                answer->setProperty ("showing", component->isShowing());
                answer->setProperty ("enabled", component->isEnabled());
                answer->setProperty ("desktop", component->isOnDesktop());
                if (auto* label = dynamic_cast<juce::Label*> (component))
                    answer->setProperty ("text", label->getText());
                if (auto* field = dynamic_cast<juce::TextEditor*> (component))
                    answer->setProperty ("text", field->getText());
                if (auto* list = dynamic_cast<juce::ListBox*> (component))
                    answer->setProperty ("selected", list->getSelectedRow());
                if (auto* button = dynamic_cast<juce::Button*> (component))
                    answer->setProperty ("on", button->getToggleState());
            }
            return result;
        }

        if (command == "snapshot")
        {
            // The editor drawn by JUCE's software renderer: the same picture
            // on every machine.
            const juce::File file (argument);
            const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            juce::FileOutputStream out (file);
            if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
                return error ("cannot write " + argument);
            answer->setProperty ("w", image.getWidth());
            answer->setProperty ("h", image.getHeight());
            return result;
        }

        if (command == "edit")
        {
            // Opens a value field with the keyboard focus, as a double-click
            // on its value text does.
            auto* field = dynamic_cast<juce::TextEditor*> (findByPath (*editor, argument));
            if (field == nullptr)
                return error ("no value field at " + argument);
            field->setVisible (true);
            field->grabKeyboardFocus();
            return result;
        }

        if (command == "focus")
        {
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            answer->setProperty ("name", focused != nullptr ? focused->getName() : juce::String());
            return result;
        }

        if (command == "show")
        {
            // Shows a tab panel the way the tab buttons will: alone among
            // its siblings of the same kind.
            auto* component = findByPath (*editor, argument);
            if (component == nullptr)
                return error ("nothing at " + argument);
            if (auto* parent = component->getParentComponent())
                for (auto* sibling : parent->getChildren())
                    if (sibling->getName().startsWith ("pp;"))
                        sibling->setVisible (false);
            component->setVisible (true);
            return result;
        }

        if (command == "scroll")
        {
            // "scroll <path>" reads a scroller's offset; "scroll <path> <offset>"
            // stops it there.
            const auto path = argument.upToFirstOccurrenceOf (" ", false, false);
            auto* scroller = dynamic_cast<kq::LayoutScrollComponent*> (findByPath (*editor, path));
            if (scroller == nullptr)
                return error ("no scroller at " + path);
            if (argument.containsChar (' '))
            {
                scroller->setAutoScroll (false);
                scroller->setScrollOffset (argument.fromFirstOccurrenceOf (" ", false, false).getIntValue());
            }
            answer->setProperty ("offset", scroller->getScrollOffset());
            answer->setProperty ("scrolling", scroller->isScrolling());
            answer->setProperty ("time", juce::Time::getMillisecondCounterHiRes());
            return result;
        }

        return error ("unknown command: " + command);
    }

private:
    // Reads and settings of the model, the host's view and the sound:
    // "param <slot> <name>", "setuser <slot> <name> <value>",
    // "setbool <slot> <name> <0|1>", "reverb <slot>", "hostlog" (and clear it),
    // "render" (a click's first arrival). Void for other commands.
    juce::var modelCommand (const juce::String& command, const juce::String& argument)
    {
        auto& core = processor->getCore();
        const auto words = juce::StringArray::fromTokens (argument, " ", {});
        auto* answer = new juce::DynamicObject();
        juce::var result (answer);
        answer->setProperty ("ok", true);

        if (command == "param")
        {
            answer->setProperty ("normal", core.getPreset().getParameterNormalValue (words[1], words[0].getIntValue()));
            answer->setProperty ("user", core.getPreset().getParameterUserValue (words[1], words[0].getIntValue()));
            answer->setProperty ("text", core.getPreset().getParameterText (words[1], words[0].getIntValue(), true));
            answer->setProperty ("host", core.getPreset().getParameterAutomationIndex (words[1], words[0].getIntValue()));
            return result;
        }
        if (command == "setuser")
        {
            core.setParameterUserValue (words[1], words[0].getIntValue(), words[2].getFloatValue());
            return result;
        }
        if (command == "setbool")
        {
            core.setParameterBoolValue (words[1], words[0].getIntValue(), words[2].getIntValue() != 0);
            return result;
        }
        if (command == "reverb")
        {
            core.setReverbSlot (words[0].getIntValue());
            return result;
        }
        if (command == "hostlog")
        {
            answer->setProperty ("events", strings (host.events));
            host.events.clear();
            return result;
        }
        if (command == "render")
            return renderClick (*processor);

        return {};
    }

    void open()
    {
        close();
        editor.reset (processor->createEditorIfNeeded());
        window = std::make_unique<HostWindow> (*editor);
    }

    void close()
    {
        // The host's window goes first and takes the editor with it; the
        // processor is told, as JUCE's wrappers tell it.
        window.reset();
        if (editor != nullptr && processor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::var state()
    {
        auto* answer = new juce::DynamicObject();
        juce::var result (answer);
        answer->setProperty ("ok", true);
        answer->setProperty ("processor", processor != nullptr);

        if (processor != nullptr)
        {
            auto& core = processor->getCore();
            answer->setProperty ("state", core.getState (Core::hostStateMode)->toString());
            answer->setProperty ("presetName", core.getStateName());
            answer->setProperty ("undoDepth", core.getUndoManager().getUndoDescriptions().size());
            answer->setProperty ("canRedo", core.canRedo());
            answer->setProperty ("algorithm", core.getReverbSlot());
            answer->setProperty ("tab", core.getCurrentTab());
        }

        if (auto* shared = SharedRes::getInstanceWithoutCreating())
        {
            if (auto* preferences = shared->getPreferencesManager())
            {
                auto* p = new juce::DynamicObject();
                p->setProperty ("drawerOpenAtStartup", preferences->getDrawerOpenAtStartup());
                p->setProperty ("presetsVisibleInNewEditor", preferences->getPresetsVisibleInNewEditor());
                p->setProperty ("showTooltips", preferences->getShowTooltips());
                p->setProperty ("confirmLosingChanges", preferences->getConfirmLosingChanges());
                p->setProperty ("confirmOverwritingPreset", preferences->getConfirmOverwritingPreset());
                p->setProperty ("loadMasterParametersWithPreset", preferences->getLoadMasterParametersWithPreset());
                answer->setProperty ("preferences", p);

                // The smart faders of the active algorithm, "slot;name" each.
                juce::StringArray faders;
                const int algorithm = processor != nullptr ? processor->getCore().getReverbSlot() : 3;
                for (int i = 0; i < preferences->getNumSmartFaders(); ++i)
                {
                    int slot = -1;
                    juce::String name;
                    preferences->getSmartFaderAssignment (algorithm, i, slot, name);
                    faders.add (juce::String (slot) + ";" + name);
                }
                answer->setProperty ("smartFaders", strings (faders));
            }

            answer->setProperty ("userBanks", strings (testsupport::describeBanks (*shared->getUserPresetManager())));
            answer->setProperty ("factoryBanks", strings (testsupport::describeBanks (*shared->getFactoryPresetManager())));
        }

        return result;
    }

    // The modal components from the front: alert boxes with their title,
    // text and buttons, menus with their items (with their places on the
    // screen).
    static juce::var modalBoxes()
    {
        juce::Array<juce::var> boxes;
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
        {
            auto* component = modal.getModalComponent (i);
            auto* box = new juce::DynamicObject();
            // A number given at first sight tells one box from the next even
            // when both say the same and the second takes the first's memory.
            static int boxesSeen = 0;
            auto& properties = component->getProperties();
            if (! properties.contains ("harnessSerial"))
                properties.set ("harnessSerial", ++boxesSeen);
            box->setProperty ("serial", properties["harnessSerial"]);
            box->setProperty ("name", component->getName());
            box->setProperty ("screen", rectangle (component->getScreenBounds()));

            if (auto* alert = dynamic_cast<juce::AlertWindow*> (component))
            {
                box->setProperty ("kind", "alert");
                box->setProperty ("title", alert->getName());
                // The alert's description is its title, ". " and its message.
                box->setProperty ("message", alert->getDescription().fromFirstOccurrenceOf (alert->getName() + ". ", false, false));

                juce::Array<juce::var> buttons;
                for (auto* child : alert->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    {
                        auto* b = new juce::DynamicObject();
                        b->setProperty ("text", button->getButtonText());
                        b->setProperty ("screen", rectangle (button->getScreenBounds()));
                        buttons.add (b);
                    }
                box->setProperty ("buttons", buttons);

                juce::Array<juce::var> fields;
                for (auto* child : alert->getChildren())
                    if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                    {
                        auto* f = new juce::DynamicObject();
                        f->setProperty ("name", field->getName());
                        f->setProperty ("text", field->getText());
                        f->setProperty ("screen", rectangle (field->getScreenBounds()));
                        fields.add (f);
                    }
                box->setProperty ("fields", fields);
            }
            else if (component->getName() == "menu")
            {
                // A pop-up menu (or one of its submenus): its items by the
                // text a screen reader would read, and where they are.
                box->setProperty ("kind", "menu");
                juce::Array<juce::var> items;
                for (auto* child : component->getChildren())
                    if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && child->isVisible())
                    {
                        auto* item = new juce::DynamicObject();
                        item->setProperty ("text", handler->getTitle());
                        item->setProperty ("screen", rectangle (child->getScreenBounds()));
                        items.add (item);
                    }
                box->setProperty ("items", items);
            }
            boxes.add (box);
        }
        return boxes;
    }

    testsupport::RecordingEditorPlatform platform { true };
    HostRecorder host; // outlives the processor it listens to
    std::unique_ptr<ProAudioProcessorImpl> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    std::unique_ptr<HostWindow> window;
};

// Reads commands on its own thread and has the message thread carry them out
// in order; each answer is written before the next command is read.
class CommandReader : private juce::Thread
{
public:
    explicit CommandReader (Harness& h) : juce::Thread ("harness commands"), harness (h) { startThread(); }
    ~CommandReader() override { stopThread (-1); }

private:
    void run() override
    {
        std::string line;
        while (std::getline (std::cin, line))
        {
            juce::WaitableEvent answered;
            bool quit = false;
            juce::MessageManager::callAsync ([&, text = juce::String (line)]
                                             {
                                                 const auto answer = harness.run (text, quit);
                                                 std::cout << juce::JSON::toString (answer, true) << std::endl;
                                                 answered.signal();
                                             });
            answered.wait();
            if (quit)
                break;
        }

        // Standard input closed or "quit": the program ends.
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    }

    Harness& harness;
};
} // namespace

int main (int argc, char** argv)
{
    juce::Logger::setCurrentLogger (new AssertionCounter());

    const juce::StringArray arguments (argv + 1, argc - 1);

    // What JUCE's VST3 wrapper sets when a host loads the plug-in.
    if (arguments.contains ("--plugin"))
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST3;

    // Like a host, carry on past X protocol errors: JUCE asks for
    // window-manager properties that a bare virtual server lacks.
    testsupport::XInput xErrorsIgnored;

    {
        juce::ScopedJuceInitialiser_GUI gui;
        {
            Harness harness (! arguments.contains ("--closed"));
            CommandReader reader (harness);
            std::cout << "{\"ready\":true}" << std::endl;
            // In slices, not runDispatchLoop(): JUCE's Linux loop can take the
            // quit message inside a nested loop (a box's) and then go back to
            // sleeping in its outer wait without looking at the flag again.
            while (juce::MessageManager::getInstance()->runDispatchLoopUntil (dispatchSliceMs))
            {
            }
        }
    }

    return assertionsFired.load() == 0 ? 0 : 1;
}
