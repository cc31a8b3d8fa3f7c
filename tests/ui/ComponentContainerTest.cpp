/*
 * Tests kq::ComponentContainer, which keeps components under slash-separated paths built from the
 * names they had when added beneath a parent path. It makes them children of that parent and
 * deletes what it holds when destroyed. TreeFixture builds a small tree of Probe components whose
 * destructors log their names into one array. This lets each test check lookups, typed finds,
 * refused duplicates, removal with and without deletion, and the exact order of deletion.
 */
#include "ui/widgets/ComponentContainer.h"
#include "tests/support/JuceAssertions.h"

#include <gtest/gtest.h>

namespace
{
using kq::ComponentContainer;

// Logs its deletion, and whether it still carried a path then.
struct Probe : juce::Component
{
    Probe (const juce::String& name, juce::StringArray& deletionLog) : juce::Component (name), log (deletionLog) {}
    ~Probe() override
    {
        // Every expected log holds the bare name, so the container clears a component's path
        // before deleting it.
        log.add (getName() + (ComponentContainer::getComponentPath (*this).isEmpty() ? "" : " (still had a path)"));
    }

    juce::StringArray& log;
};

// The tree of a small panel:
//   bottomPanel/{undoButton, redoButton, Redo}
//   panSlider;dry;L
//   a/b
//   x/y   (its name holds the separator)
struct TreeFixture : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
    juce::StringArray deleted;
    // Declared last, so it is destroyed first, while the deletion log and the GUI initialiser
    // still exist. Tests that reset it early see the deletions themselves.
    std::unique_ptr<ComponentContainer> container = std::make_unique<ComponentContainer> ("panel");

    Probe* add (const juce::String& parent, const juce::String& name)
    {
        auto* probe = new Probe (name, deleted);
        // The container takes the raw pointer, and true shows it. An empty parent path hangs it on
        // the container itself.
        container->addComponent (parent, probe, true);
        return probe;
    }

    void SetUp() override
    {
        add ({}, "bottomPanel");
        add ("bottomPanel", "undoButton");
        add ("bottomPanel", "redoButton");
        // Lets the cases below show that bottomPanel/redo finds nothing while bottomPanel/Redo
        // does.
        add ("bottomPanel", "Redo");
        add ({}, "panSlider;dry;L");
        add ({}, "a");
        add ("a", "b");
        // The name contains the separator, so no path reaches it, yet it is still owned and
        // deleted.
        add ({}, "x/y");
    }
};
} // namespace

TEST_F (TreeFixture, PathsFindExactlyTheRegisteredNames)
{
    const struct
    {
        const char* path;
        const char* found;   // the name of the component found, or null
    } cases[] {
        { "bottomPanel/undoButton", "undoButton" },
        { "bottomPanel", "bottomPanel" },
        { "a/b", "b" },
        { "", nullptr },                        // the empty path, not the container
        { "bottompanel/undoButton", nullptr },  // names are case-sensitive
        { "bottomPanel/redo", nullptr },
        { "bottomPanel/Redo", "Redo" },
        { "a//b", nullptr },                    // an empty segment is a name of its own
        { "/a/b", nullptr },
        { "a/b/", nullptr },
        { "x/y", nullptr },                     // a name holding "/" cannot be reached
        { "panSlider;dry;L", "panSlider;dry;L" },
        { "panSlider", nullptr },               // arguments are part of the key
        { "undoButton", nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        auto* found = container->getComponent (c.path);
        // Names are compared rather than pointers, so a failure prints which component was found,
        // with (none) standing for null.
        EXPECT_EQ (found != nullptr ? found->getName() : juce::String ("(none)"),
                   c.found != nullptr ? juce::String (c.found) : juce::String ("(none)"));
    }
}

TEST_F (TreeFixture, ComponentsCarryTheirPathAndSitInTheirParent)
{
    auto* undo = container->getComponent ("bottomPanel/undoButton");
    ASSERT_NE (undo, nullptr);
    EXPECT_EQ (ComponentContainer::getComponentPath (*undo), "bottomPanel/undoButton");
    EXPECT_EQ (undo->getParentComponent(), container->getComponent ("bottomPanel"));
    EXPECT_EQ (container->getComponent ("bottomPanel")->getParentComponent(), container.get());
    EXPECT_TRUE (undo->isVisible());

    // The name at registration stays the key.
    undo->setName ("renamed");
    EXPECT_EQ (container->getComponent ("bottomPanel/undoButton"), undo);
    EXPECT_EQ (ComponentContainer::getComponentPath (*undo), "bottomPanel/undoButton");

    // Hidden children are registered too.
    auto* hidden = new juce::Label ("hidden");
    EXPECT_TRUE (container->addComponent ("a", hidden, false));
    EXPECT_FALSE (hidden->isVisible());
    EXPECT_EQ (container->getComponent<juce::Label> ("a/hidden"), hidden);
}

TEST_F (TreeFixture, FindComponentCastsToTheRequestedClass)
{
    auto* label = new juce::Label ("label");
    container->addComponent ({}, label);

    // The label is not a Slider, so the failed find must write nullptr here for the next check to
    // pass.
    juce::Slider* slider = reinterpret_cast<juce::Slider*> (label);   // must be overwritten
    EXPECT_FALSE (container->findComponent ("label", &slider));
    EXPECT_EQ (slider, nullptr);

    juce::Label* asLabel = nullptr;
    EXPECT_TRUE (container->findComponent ("label", &asLabel));
    EXPECT_EQ (asLabel, label);
    // Without an out pointer, the find reports only whether a component of that class sits at the
    // path.
    EXPECT_TRUE (container->findComponent<juce::Component> ("label"));
    // A missing path also resets an already filled pointer to null.
    EXPECT_FALSE (container->findComponent<juce::Label> ("nothing", &asLabel));
    EXPECT_EQ (asLabel, nullptr);
}

TEST_F (TreeFixture, DestructionDeletesEveryComponentOnceDeepestFirstSiblingsDescending)
{
    // Destroying the container is what deletes the probes. Each subtree's children go before its
    // root, which is why b comes just before a.
    container.reset();
    // Root siblings descending: "x/y", "panSlider;dry;L", "bottomPanel", "a";
    // "bottomPanel"'s children descending: "undoButton", "redoButton", "Redo".
    EXPECT_EQ (deleted, juce::StringArray ({ "x/y", "panSlider;dry;L", "undoButton", "redoButton", "Redo", "bottomPanel",
                                             "b", "a" }));
}

TEST_F (TreeFixture, ARefusedDuplicateIsShownButNotRegisteredAndStillDeleted)
{
    auto* first = container->getComponent ("bottomPanel/undoButton");
    auto* duplicate = new Probe ("undoButton", deleted);
    // The same name under the same parent is refused: the call returns false, yet the component is
    // parented and shown, and the container still owns it.
    EXPECT_FALSE (container->addComponent ("bottomPanel", duplicate, true));

    EXPECT_EQ (duplicate->getParentComponent(), container->getComponent ("bottomPanel"));
    EXPECT_TRUE (duplicate->isVisible());
    EXPECT_TRUE (ComponentContainer::getComponentPath (*duplicate).isEmpty());
    EXPECT_EQ (container->getComponent ("bottomPanel/undoButton"), first);

    container.reset();
    // The refused one first, before its parent; then the tree as always.
    EXPECT_EQ (deleted, juce::StringArray ({ "undoButton", "x/y", "panSlider;dry;L", "undoButton", "redoButton", "Redo",
                                             "bottomPanel", "b", "a" }));
}

TEST_F (TreeFixture, RemovingWithoutDeletionHandsTheComponentBack)
{
    // A second argument of false hands the component back instead of deleting it, and the
    // unique_ptr then owns it.
    std::unique_ptr<juce::Component> taken (container->removeComponent ("bottomPanel/undoButton", false, false));
    ASSERT_NE (taken, nullptr);
    EXPECT_EQ (taken->getName(), "undoButton");
    EXPECT_EQ (taken->getParentComponent(), nullptr);
    EXPECT_TRUE (ComponentContainer::getComponentPath (*taken).isEmpty());
    EXPECT_EQ (container->getComponent ("bottomPanel/undoButton"), nullptr);
    EXPECT_TRUE (deleted.isEmpty());

    // Its name is free again.
    EXPECT_TRUE (container->addComponent ("bottomPanel", new Probe ("undoButton", deleted)));

    // An unknown path returns null whatever the deletion flags.
    EXPECT_EQ (container->removeComponent ("no/such/path", true, true), nullptr);
}

TEST_F (TreeFixture, RemovingWithDeletionTakesTheSubtreeAlong)
{
    // Deleting returns null, and the whole subtree goes, children before their parent.
    EXPECT_EQ (container->removeComponent ("bottomPanel", true, false), nullptr);
    EXPECT_EQ (deleted, juce::StringArray ({ "undoButton", "redoButton", "Redo", "bottomPanel" }));
    EXPECT_EQ (container->getComponent ("bottomPanel/Redo"), nullptr);

    // Children removed, the parent handed back.
    std::unique_ptr<juce::Component> a (container->removeComponent ("a", false, true));
    // The third argument deletes the children of a component that is handed back, so b is the
    // newest entry in the log.
    EXPECT_EQ (deleted[deleted.size() - 1], "b");
    ASSERT_NE (a, nullptr);
    EXPECT_EQ (a->getNumChildComponents(), 0);
}

TEST_F (TreeFixture, ABadParentPathAddsNothingAndLeaksNothing)
{
    {
        // The bad parent path is a caller error, and this object is scoped to the one add that
        // commits it.
        const testsupport::ExpectJuceAssertions callerError;
        auto* stray = new Probe ("stray", deleted);
        EXPECT_FALSE (container->addComponent ("no/such/parent", stray));
        // The stray is left without a parent, yet the container keeps it: the check after reset
        // finds it deleted.
        EXPECT_EQ (stray->getParentComponent(), nullptr);
    }
    EXPECT_EQ (container->getComponent ("no/such/parent/stray"), nullptr);

    container.reset();
    EXPECT_TRUE (deleted.contains ("stray"));
}
