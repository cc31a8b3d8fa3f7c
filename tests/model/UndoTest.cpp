/*
 * Checks how Core groups undoable edits into undo transactions. Repeated edits of one parameter in
 * one slot merge into a single step, and any other edit starts a new one. A ScopedEditGroup,
 * nested or not, folds everything inside it into one step. Each test works on the fixture's core
 * and drains the listener's recorded messages with take(), so each expectation sees only what the
 * code under test posted. Undo and redo post one message per undone action, then a closing "ur".
 * The history must stay bounded under endless automation, and setState must empty it.
 */
#include "tests/model/CoreFixture.h"

#include <functional>

namespace
{
class Undo : public CoreFixture
{
protected:
    // Each transaction in the undo manager's history has one description, so this count is the
    // number of undoable steps.
    int numTransactions() const { return core->getUndoManager().getUndoDescriptions().size(); }

    float timeValue() const { return core->getPreset().getParameterUserValue ("time", hall); }

    // The normal value of a hall time, as the engine's curve gives it.
    float normalOfTime (float seconds)
    {
        // Probes the curve through the plain setter, which adds nothing to the history. It then
        // restores the old value and drains whatever the probe posted, so the caller's later
        // expectations start clean.
        const float before = core->getPreset().getParameterUserValue ("time", hall);
        core->setParameterUserValue ("time", hall, seconds);
        const float normal = core->getPreset().getParameterNormalValue ("time", hall);
        core->setParameterUserValue ("time", hall, before);
        listener.take();
        return normal;
    }
};
} // namespace

TEST_F (Undo, OneUndoTakesBackAWholeDrag)
{
    // These are the normal values for 2 s and 3 s, so the 30 steps below walk the knob the way a
    // drag would and end exactly on 3 s.
    const float from = normalOfTime (2.0f), to = normalOfTime (3.0f);

    for (int step = 1; step <= 30; ++step)
        core->undoableSetParameterNormalValue ("time", hall, from + (to - from) * (float) step / 30.0f);

    EXPECT_NEAR (timeValue(), 3.0f, 1.0e-4f);
    EXPECT_EQ (numTransactions(), 1);
    // The 30 edits share one transaction, but each one still posts its own message.
    EXPECT_EQ (listener.take().size(), 30);

    ASSERT_TRUE (core->undo());
    EXPECT_NEAR (timeValue(), 2.0f, 1.0e-4f);
    // Undoing the merged drag posts one message per action it holds, then "ur" last, so there are
    // at least two.
    const auto undone = listener.take();
    ASSERT_GE (undone.size(), 2);
    EXPECT_EQ (undone[undone.size() - 1], "ur");

    for (int i = 0; i < undone.size() - 1; ++i)
        EXPECT_EQ (undone[i], "pn;3;time") << "one per undone action";

    // The whole drag was a single transaction, so nothing is left to undo.
    EXPECT_FALSE (core->canUndo());
    ASSERT_TRUE (core->redo());
    EXPECT_NEAR (timeValue(), 3.0f, 1.0e-4f);
    // Redo replays the merged step as a single message, so "ur" arrives second.
    EXPECT_EQ (listener.take()[1], "ur");
}

TEST_F (Undo, TransactionsFollowTheEditedParameter)
{
    struct Case
    {
        const char* what;
        std::function<void (Core&)> edits;
        int transactions;
    };

    // Going back to a parameter after another edit does not rejoin its old step. A sync switch
    // ends a drag. A typed user value joins the drag of the same parameter. Another slot, or a
    // name differing only in case, counts as a different parameter. Bool, slot and tab edits never
    // merge. A group makes one step however many edits or nested groups it holds, but edits just
    // before or after it stay apart.
    const Case cases[] = {
        { "time, size, time", [] (Core& c) { c.undoableSetParameterNormalValue ("time", hall, 0.2f); c.undoableSetParameterNormalValue ("size", hall, 0.2f); c.undoableSetParameterNormalValue ("time", hall, 0.3f); }, 3 },
        { "drag, sync, drag", [] (Core& c) { c.undoableSetParameterNormalValue ("predelay", hall, 0.2f); c.undoableSetParameterNormalValue ("predelay", hall, 0.3f); c.undoableSetParameterSynced ("predelay", hall, true); c.undoableSetParameterNormalValue ("predelay", hall, 0.5f); c.undoableSetParameterNormalValue ("predelay", hall, 0.6f); }, 3 },
        { "drag, then typed value", [] (Core& c) { c.undoableSetParameterNormalValue ("time", hall, 0.2f); c.undoableSetParameterUserValue ("time", hall, 4.0f); }, 1 },
        { "same slot and name only", [] (Core& c) { c.undoableSetParameterNormalValue ("predelay", hall, 0.2f); c.undoableSetParameterNormalValue ("predelay", 4, 0.2f); c.undoableSetParameterNormalValue ("Predelay", 4, 0.2f); }, 3 },
        { "others stand alone", [] (Core& c) { c.undoableSetReverbSlot (room); c.undoableSetCurrentTab (1); c.undoableSetParameterBoolValue ("dry_power", master, false); c.undoableSetParameterBoolValue ("dry_power", master, true); }, 4 },
        { "a value edit after a switch starts anew", [] (Core& c) { c.undoableSetParameterNormalValue ("time", hall, 0.2f); c.undoableSetCurrentTab (2); c.undoableSetParameterNormalValue ("time", hall, 0.3f); }, 3 },
        // Edit groups: a pan drag's alternating pans, an algorithm and its tab.
        { "a group is one step", [] (Core& c) { Core::ScopedEditGroup g (c); for (int i = 0; i < 50; ++i) { c.undoableSetParameterNormalValue ("dry_L_pan", master, 0.01f * (float) i); c.undoableSetParameterNormalValue ("dry_R_pan", master, 0.02f * (float) i); } }, 1 },
        { "switch and tab grouped", [] (Core& c) { Core::ScopedEditGroup g (c); c.undoableSetReverbSlot (room); c.undoableSetCurrentTab (2); }, 1 },
        { "nested groups", [] (Core& c) { Core::ScopedEditGroup g (c); c.undoableSetCurrentTab (1); { Core::ScopedEditGroup inner (c); c.undoableSetCurrentTab (2); } c.undoableSetCurrentTab (3); }, 1 },
        { "edits around a group stand alone", [] (Core& c) { c.undoableSetParameterNormalValue ("dry_L_pan", master, 0.3f); { Core::ScopedEditGroup g (c); c.undoableSetParameterNormalValue ("dry_L_pan", master, 0.4f); } c.undoableSetParameterNormalValue ("dry_L_pan", master, 0.5f); }, 3 },
    };

    for (auto& c : cases)
    {
        // A fresh Core per case, so each count starts from an empty history.
        core = std::make_unique<Core>();
        c.edits (*core);
        EXPECT_EQ (numTransactions(), c.transactions) << c.what;
    }
}

TEST_F (Undo, UndoRestoresEveryKindOfEdit)
{
    const auto before = core->getState (Core::hostStateMode)->toString();

    core->undoableSetParameterUserValue ("size", hall, 80.0f);
    core->undoableSetParameterBoolValue ("dry_power", master, false);
    core->undoableSetParameterSynced ("predelay", hall, true);
    core->undoableSetReverbSlot (room);
    core->undoableSetCurrentTab (3);
    listener.take();

    // Undo returns false once the history is empty, which ends this loop after the five edits.
    while (core->undo()) {}

    EXPECT_EQ (core->getState (Core::hostStateMode)->toString(), before);
    EXPECT_EQ (core->getCurrentTab(), 0);
    // Undo runs newest first, so the messages come in the reverse order of the edits, each
    // followed by its own "ur".
    EXPECT_EQ (listener.take(), juce::StringArray ({ "ct", "ur", "cr", "ur", "ps;3;predelay", "ur", "pb;0;dry_power", "ur", "pu;3;size", "ur" }));
    EXPECT_TRUE (core->isDirty()) << "undo does not clear the modified flag";
}

TEST_F (Undo, EmptyHistoriesEqualValuesAndLoads)
{
    EXPECT_FALSE (core->undo());
    EXPECT_FALSE (core->redo());
    // With empty histories, undo and redo fail and post nothing.
    EXPECT_EQ (listener.take(), juce::StringArray());

    core->undoableSetParameterUserValue ("size", hall, 50.0f); // already 50
    EXPECT_TRUE (core->canUndo()) << "an equal value still enters the history";
    EXPECT_TRUE (core->undo());
    EXPECT_FLOAT_EQ (core->getPreset().getParameterUserValue ("size", hall), 50.0f);
    EXPECT_EQ (listener.take(), juce::StringArray ({ "ur" }));

    core->undoableSetParameterUserValue ("size", hall, 60.0f);
    core->undoableSetParameterUserValue ("time", hall, 4.0f);
    core->undo();
    EXPECT_TRUE (core->canUndo());
    EXPECT_TRUE (core->canRedo());

    // Loading a state, even the one already held, clears both the undo and the redo history.
    ASSERT_TRUE (core->setState (Core::hostStateMode, *core->getState (Core::hostStateMode)));
    EXPECT_FALSE (core->canUndo());
    EXPECT_FALSE (core->canRedo());
}

TEST_F (Undo, EndlessAutomationOfOneParameterStaysBounded)
{
    // Detached so that the 100000 messages are not recorded.
    core->removeActionListener (&listener);
    const float original = core->getPreset().getParameterNormalValue ("time", hall);

    for (int i = 0; i < 100000; ++i)
        core->undoableSetParameterNormalValue ("time", hall, (float) (i % 1000) / 1000.0f);

    EXPECT_EQ (numTransactions(), 1);
    // Merging replaces the transaction's action rather than adding to it, so one action remains
    // after 100000 edits.
    EXPECT_EQ (core->getUndoManager().getNumActionsInCurrentTransaction(), 1);

    // Two parameters taking turns open a transaction each time; old ones are dropped.
    for (int i = 0; i < 20000; ++i)
        core->undoableSetParameterNormalValue (i % 2 == 0 ? "size" : "diffusion", hall, 0.5f);

    // Each alternation opens a transaction, 20000 in all, but the history keeps no more than 3001.
    EXPECT_LE (numTransactions(), 3001);

    core = std::make_unique<Core>();

    for (int i = 0; i < 100000; ++i)
        core->undoableSetParameterNormalValue ("time", hall, (float) (i % 1000) / 1000.0f);

    core->addActionListener (&listener);
    core->undo();
    EXPECT_FLOAT_EQ (core->getPreset().getParameterNormalValue ("time", hall), original) << "one undo returns to before the transaction";
    // Only one action is undone, and it posts a single "pn;3;time".
    EXPECT_EQ (listener.take(), juce::StringArray ({ "pn;3;time", "ur" }));
}
