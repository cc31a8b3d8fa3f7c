#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace kq
{
// One node of a container's tree of named components. The node owns its
// child nodes, never the components.
struct ComponentNode
{
    ComponentNode (juce::Component* component, ComponentNode* parent, const juce::String& name);

    ComponentNode* getChild (const juce::String& childName) const;
    bool hasChildren() const noexcept { return ! children.empty(); }

    // In ascending, case-sensitive order.
    juce::StringArray getChildNames() const;

    // Registers a component under a name; null when the name is taken.
    ComponentNode* addChild (juce::Component* childComponent, const juce::String& childName);

    // Removes the path property of the child's component (when it is still
    // alive), then deletes the child node and its subtree.
    void removeChild (const juce::String& childName);

    // The names from the root's child down to this node, joined by "/".
    juce::String getPath() const;

    // Stores getPath() in the component's "kq_componentPath" property.
    void updatePath();

    ComponentNode* const parent;
    std::map<juce::String, std::unique_ptr<ComponentNode>> children;
    const juce::String name;
    juce::Component::SafePointer<juce::Component> component;

    JUCE_DECLARE_NON_COPYABLE (ComponentNode)
};

// A panel that builds its children in code and finds them again by a
// "/"-separated path of their names ("bottomPanel/undoButton"). Every
// component handed to addComponent belongs to the container, which deletes
// the registered ones deepest first, siblings in descending name order.
//
// Names are whole keys, arguments included ("panSlider;dry;L"), compared
// case-sensitively; renaming a component after it was added changes neither
// its key nor its stored path.
//
// Message thread only.
class ComponentContainer : public juce::Component
{
public:
    explicit ComponentContainer (const juce::String& componentName = {});
    ~ComponentContainer() override;

    // Adds the component as a child of the component at parentPath (the
    // container itself for the empty path), in front of its siblings, and
    // registers it under its current name. The container owns it from here
    // in every case: a component whose name its parent already holds stays a
    // JUCE child but is not registered (no path, not found), and a parent path
    // that names nothing is a caller error that adds nothing; both are
    // deleted with the container. Returns whether the component was registered.
    bool addComponent (const juce::String& parentPath, juce::Component* component, bool visible = true);

    // Null for a path that names nothing, and for the empty path.
    ComponentNode* findNode (const juce::String& path) const;

    template <typename ComponentType>
    bool findComponent (const juce::String& path, ComponentType** result = nullptr) const
    {
        ComponentType* found = nullptr;
        if (auto* node = findNode (path))
            found = dynamic_cast<ComponentType*> (node->component.getComponent());

        if (result != nullptr)
            *result = found;
        return found != nullptr;
    }

    template <typename ComponentType = juce::Component>
    ComponentType* getComponent (const juce::String& path) const
    {
        ComponentType* found = nullptr;
        return findComponent (path, &found) ? found : nullptr;
    }

    // The path a registered component carries; empty for any other.
    static juce::String getComponentPath (const juce::Component& component);

    // Takes the component at the path out of the tree and out of its JUCE
    // parent. With removeChildren its registered subtree is deleted first.
    // With deleteComponent it is deleted (and so is its registered subtree, so
    // that nothing it holds is left without an owner) and null is returned;
    // otherwise it is returned, path-less and parentless, and belongs to the
    // caller. Null when the path names nothing.
    juce::Component* removeComponent (const juce::String& path, bool deleteComponent, bool removeChildren);

    // Clears a node's subtree: deepest first, siblings in descending name
    // order, each component detached from its parent and unregistered before
    // it is (optionally) deleted.
    void deleteChildNodes (ComponentNode& node, bool deleteComponents);

    // The property under which a registered component carries its path.
    static const juce::Identifier pathProperty;
    static const juce::String separator;

private:
    void removeNode (const juce::String& path);
    static juce::StringArray splitPath (const juce::String& path);

    const bool clearTreeOnDestruction = true;
    const bool deleteComponentsOnClear = true;
    std::unique_ptr<ComponentNode> root;

    // Components the tree refused; deleted with the container.
    std::vector<std::unique_ptr<juce::Component>> unregistered;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentContainer)
};
} // namespace kq
