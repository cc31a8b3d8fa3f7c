/*
 * Checks the parameter mailbox. Values posted by section and index are drained once each through a
 * callback, and only the latest value for each key is kept. Unknown sections and indices are
 * refused. A separate selection slot holds one pending type.
 */
#include "engine/EffectSections.h"
#include "engine/ParameterMailbox.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
    struct Applied
    {
        int section, index;
        float value;
    };

    std::vector<Applied> drain (ParameterMailbox& mailbox)
    {
        std::vector<Applied> applied;
        mailbox.drainValues ([&] (int s, int i, float v) { applied.push_back ({ s, i, v }); });
        return applied;
    }
}

TEST (ParameterMailbox, LatestValueWinsAndEachValueIsTakenOnce)
{
    ParameterMailbox mailbox;
    // Posting Master index 2 twice keeps only -3, so three values drain rather than four.
    EXPECT_TRUE (mailbox.post (Master, 2, -6.0f));
    EXPECT_TRUE (mailbox.post (Master, 2, -3.0f));
    EXPECT_TRUE (mailbox.post (SourceRev, 40, 0.5f));
    EXPECT_TRUE (mailbox.post (Eq, 0, 1.0f));

    const auto applied = drain (mailbox);
    ASSERT_EQ (applied.size(), 3u);
    EXPECT_EQ (applied[0].section, Master);
    EXPECT_EQ (applied[0].index, 2);
    EXPECT_EQ (applied[0].value, -3.0f);
    // Eq was posted after SourceRev but drains before it, so the drain order does not follow the
    // posting order.
    EXPECT_EQ (applied[1].section, Eq);
    EXPECT_EQ (applied[2].section, SourceRev);
    EXPECT_EQ (applied[2].index, 40);

    // A drain clears what it delivered, so a second drain finds nothing.
    EXPECT_TRUE (drain (mailbox).empty());
}

TEST (ParameterMailbox, RejectsUnknownSectionsAndIndices)
{
    ParameterMailbox mailbox;
    // Ids between and beyond the engine's own sections and the algorithms'.
    for (int section : { Eq + 1, Hall - 1, SourceRev + 1 })
        EXPECT_FALSE (mailbox.post (section, 0, 1.0f)) << section;
    EXPECT_FALSE (mailbox.post (Hall, -1, 1.0f));
    EXPECT_FALSE (mailbox.post (Hall, ParameterMailbox::maxParameters, 1.0f));
    EXPECT_TRUE (drain (mailbox).empty());

    // Each slot maps to a section and back to the same slot, so the two ids convert both ways
    // without loss.
    for (int slot = 0; slot < ParameterMailbox::numSections; ++slot)
        EXPECT_EQ (ParameterMailbox::slotOfSection (ParameterMailbox::sectionOfSlot (slot)), slot);
}

TEST (ParameterMailbox, SelectionKeepsTheLatestValidType)
{
    ParameterMailbox mailbox;
    int type = 99;
    EXPECT_FALSE (mailbox.takeSelection (type));

    // The out-of-range -10 is still taken, and it is reported as -1.
    mailbox.postSelection (-10); // nothing valid requested yet
    ASSERT_TRUE (mailbox.takeSelection (type));
    EXPECT_EQ (type, -1);

    mailbox.postSelection (2);
    // The 7 does not replace the pending 2, so it is dropped; one take then empties the slot
    // again.
    mailbox.postSelection (7);
    ASSERT_TRUE (mailbox.takeSelection (type));
    EXPECT_EQ (type, 2);
    EXPECT_FALSE (mailbox.takeSelection (type));
}
