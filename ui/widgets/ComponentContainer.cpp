/*
 * Keeps a tree of named nodes beside the JUCE component hierarchy, so components can be found by
 * "/"-joined paths and torn down in a fixed order. Each node has a SafePointer to its component,
 * and registering stamps the path into the component's properties. Removal walks the tree,
 * detaching each component from its JUCE parent before its node goes. Components the tree refuses
 * are held in a separate list, so the container still deletes them.
 */
#include "ui/widgets/ComponentContainer.h"

namespace kq
{
const juce::Identifier ComponentContainer::pathProperty ("kq_componentPath");
const juce::String ComponentContainer::separator ("/");

//==============================================================================
ComponentNode::ComponentNode (juce::Component* nodeComponent, ComponentNode* parentNode, const juce::String& nodeName)
    : parent (parentNode), name (nodeName), component (nodeComponent)
{
}

ComponentNode* ComponentNode::getChild (const juce::String& childName) const
{
    const auto found = children.find (childName);
    return found != children.end() ? found->second.get() : nullptr;
}

juce::StringArray ComponentNode::getChildNames() const
{
    juce::StringArray names;
    for (const auto& [childName, child] : children)
        names.add (childName);
    return names;
}

ComponentNode* ComponentNode::addChild (juce::Component* childComponent, const juce::String& childName)
{
    if (children.count (childName) != 0)
        return nullptr;

    // operator[] makes the map slot, which then takes the new node; the check above ensures
    // nothing is overwritten.
    auto& child = children[childName];
    child = std::make_unique<ComponentNode> (childComponent, this, childName);
    // The path is stored once, here, so renaming the component later leaves its stored path
    // unchanged.
    child->updatePath();
    return child.get();
}

void ComponentNode::removeChild (const juce::String& childName)
{
    const auto found = children.find (childName);
    if (found == children.end())
        return;

    // The SafePointer is null once the component has been deleted, and then there is no property
    // to clear.
    if (auto* childComponent = found->second->component.getComponent())
        childComponent->getProperties().remove (ComponentContainer::pathProperty);

    children.erase (found);
}

juce::String ComponentNode::getPath() const
{
    juce::StringArray names;
    // The loop stops at the root, whose parent is null, so the root's empty name never appears:
    // "undoButton" under "bottomPanel" gives "bottomPanel/undoButton".
    for (auto* node = this; node->parent != nullptr; node = node->parent)
        names.insert (0, node->name);
    return names.joinIntoString (ComponentContainer::separator);
}

void ComponentNode::updatePath()
{
    if (auto* c = component.getComponent())
        c->getProperties().set (ComponentContainer::pathProperty, getPath());
}

//==============================================================================
ComponentContainer::ComponentContainer (const juce::String& componentName)
    : juce::Component (componentName),
      root (std::make_unique<ComponentNode> (this, nullptr, juce::String()))
{
}

ComponentContainer::~ComponentContainer()
{
    // Refused components may be children of registered ones: they go first,
    // so that children still die before their parents.
    while (! unregistered.empty())
        unregistered.pop_back();

    if (clearTreeOnDestruction)
        deleteChildNodes (*root, deleteComponentsOnClear);

    root.reset();
}

juce::StringArray ComponentContainer::splitPath (const juce::String& path)
{
    // Empty tokens stay tokens, so "a//b" asks for a child named "".
    juce::StringArray tokens;
    tokens.addTokens (path, separator, juce::String());
    return tokens;
}

bool ComponentContainer::addComponent (const juce::String& parentPath, juce::Component* component, bool visible)
{
    if (component == nullptr)
    {
        jassertfalse;
        return false;
    }

    // The empty path needs this case because findNode never returns the root.
    auto* parentNode = parentPath.isEmpty() ? root.get() : findNode (parentPath);
    // A parent node whose component has already been deleted cannot take children.
    if (parentNode == nullptr || parentNode->component == nullptr)
    {
        // A caller error: nothing is added, but the component is still ours.
        jassertfalse;
        unregistered.emplace_back (component);
        return false;
    }

    if (visible)
        parentNode->component->addAndMakeVisible (component, -1);
    else
        parentNode->component->addChildComponent (component, -1);

    // By now the component is already a JUCE child, so a taken name leaves it in place but
    // unregistered.
    if (parentNode->addChild (component, component->getName()) == nullptr)
    {
        unregistered.emplace_back (component);
        return false;
    }

    return true;
}

ComponentNode* ComponentContainer::findNode (const juce::String& path) const
{
    const auto tokens = splitPath (path);
    // An empty path gives no tokens and is looked up as a root child named "".
    if (tokens.isEmpty())
        return root->getChild ({});   // the root itself is never found

    auto* node = root.get();
    for (const auto& token : tokens)
    {
        node = node->getChild (token);
        if (node == nullptr)
            return nullptr;
    }

    return node;
}

juce::String ComponentContainer::getComponentPath (const juce::Component& component)
{
    return component.getProperties()[pathProperty].toString();
}

juce::Component* ComponentContainer::removeComponent (const juce::String& path, bool deleteComponent, bool removeChildren)
{
    auto* node = findNode (path);
    if (node == nullptr)
        return nullptr;

    // Deleting the component also deletes its registered subtree, so no child is left without an
    // owner.
    if (removeChildren || deleteComponent)
        deleteChildNodes (*node, true);

    // Kept before removeNode destroys the node that holds the pointer.
    juce::Component* component = node->component.getComponent();
    if (component != nullptr)
        if (auto* parent = component->getParentComponent())
            parent->removeChildComponent (component);

    // Walks the path again to erase the node from its parent's map; node dangles after this.
    removeNode (path);

    if (deleteComponent)
    {
        delete component;
        return nullptr;
    }

    return component;
}

void ComponentContainer::deleteChildNodes (ComponentNode& node, bool deleteComponents)
{
    if (! node.hasChildren())
        return;

    // The names are copied first because removeChild erases map entries during the loop; walking
    // them backwards gives descending name order.
    const auto names = node.getChildNames();
    for (int i = names.size(); --i >= 0;)
    {
        auto* child = node.getChild (names[i]);
        if (child == nullptr)
            continue;

        if (child->hasChildren())
            deleteChildNodes (*child, deleteComponents);

        // Read before removeChild destroys the child node and its SafePointer.
        juce::Component* component = child->component.getComponent();
        if (component != nullptr)
            if (auto* parent = component->getParentComponent())
                parent->removeChildComponent (component);

        node.removeChild (names[i]);

        // Deleted only after removeChild, which clears the path property while the component is
        // still alive.
        if (deleteComponents)
            delete component;
    }
}

void ComponentContainer::removeNode (const juce::String& path)
{
    auto tokens = splitPath (path);
    if (tokens.isEmpty())
        return;

    // The last token names the node, and the tokens before it lead to its parent.
    const auto last = tokens[tokens.size() - 1];
    tokens.remove (tokens.size() - 1);

    auto* parent = root.get();
    for (const auto& token : tokens)
    {
        parent = parent->getChild (token);
        if (parent == nullptr)
            return;
    }

    parent->removeChild (last);
}
} // namespace kq
