/*
 * Builds effect templates from catalog entries, clones them into live effects and writes their
 * preset XML. createFromCatalogEntry first gathers every paramgroup child, adds the unnamed group
 * and makes one shared record for each distinct name. It then builds each param child and files it
 * under its group by name. addParameter keeps a name-to-place index beside the parameter vector.
 * clone shares the group records and the index by pointer but copies each parameter, and
 * addParameter copies the index before changing one that a clone shares.
 */
#include "model/Effect.h"

#include "model/ParameterFactory.h"
#include "model/XmlAttributes.h"

namespace kq
{
std::unique_ptr<Effect> Effect::createFromCatalogEntry (const juce::XmlElement& entry)
{
    const auto entryId = getStringAttribute (entry, "id");

    if (entryId.isEmpty())
    {
        DBG ("catalog: an entry without id is skipped");
        return nullptr;
    }

    const bool autoGroups = getBoolAttribute (entry, "autogroups");

    std::unique_ptr<Effect> effect (new Effect());
    effect->id = entryId;
    effect->label = getStringAttribute (entry, "label");
    effect->category = getStringAttribute (entry, "category");
    effect->hidden = getBoolAttribute (entry, "hidden");
    effect->processingWeight = getFloatAttribute (entry, "processing_weight");
    copyUnderscoreAttributes (entry, effect->properties);

    // Groups are gathered in a pass of their own, so a param may name a group declared after it in
    // the entry.
    std::vector<ParameterGroup> declaredGroups;

    for (auto* child : entry.getChildIterator())
        if (hasTagNameIgnoringCase (*child, "paramgroup"))
            addDeclaration (declaredGroups, *child);

    declaredGroups.push_back ({}); // the unnamed group, always last

    // Of repeated group names the first declaration wins: declarations "eq", "eq", "" give two
    // groups, eq and then the unnamed one.
    for (auto& declared : declaredGroups)
    {
        if (effect->groupsByName.count (declared.name) != 0)
            continue; // a group named "" declared explicitly is the unnamed one

        auto group = std::make_shared<ParameterGroup> (declared);
        effect->groups.push_back (group);
        effect->groupsByName[declared.name] = group;
    }

    for (auto* child : entry.getChildIterator())
    {
        if (! hasTagNameIgnoringCase (*child, "param"))
            continue;

        // autoGroups is handed to each parameter's construction; a null result means a type that
        // createParameterFromXml does not know.
        auto parameter = createParameterFromXml (*child, autoGroups);

        if (parameter == nullptr)
        {
            DBG ("catalog: " << entryId << ": parameter " << getStringAttribute (*child, "name")
                             << " of unknown type \"" << getStringAttribute (*child, "type") << "\" is skipped");
            continue;
        }

        const auto found = effect->groupsByName.find (parameter->getGroup());

        if (found == effect->groupsByName.end())
        {
            DBG ("catalog: " << entryId << ": parameter " << parameter->getName()
                             << " of undeclared group \"" << parameter->getGroup() << "\" is skipped");
            continue;
        }

        auto& group = *found->second;
        // The name is read before the parameter is moved into addParameter, which leaves the
        // pointer empty.
        const auto name = parameter->getName();

        if (! effect->addParameter (std::move (parameter)))
        {
            DBG ("catalog: " << entryId << ": repeated parameter " << name << " is skipped");
            continue;
        }

        // A name joins its group only after addParameter accepted it, so group lists repeat no
        // name and hold only parameters the effect has.
        group.parameterNames.add (name);
    }

    return effect;
}

Parameter* Effect::getParameterAt (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, getNumParameters()) ? parameters[(size_t) index].get() : nullptr;
}

const ParameterGroup& Effect::getGroup (int index) const noexcept
{
    static const ParameterGroup none;
    // The fallback is a function-local static, so the returned reference stays valid for the whole
    // run.
    return juce::isPositiveAndBelow (index, getNumGroups()) ? *groups[(size_t) index] : none;
}

Parameter* Effect::getParameter (const juce::String& name) const
{
    const auto found = indexByName->find (name);
    return found != indexByName->end() ? parameters[found->second].get() : nullptr;
}

bool Effect::hasParameter (const juce::String& name) const
{
    return indexByName->count (name) != 0;
}

std::unique_ptr<Effect> Effect::clone() const
{
    std::unique_ptr<Effect> copy (new Effect());
    copy->id = id;
    copy->label = label;
    copy->category = category;
    copy->hidden = hidden;
    copy->processingWeight = processingWeight;
    copy->properties = properties;
    copy->power = power;
    copy->groupsByName = groupsByName;
    copy->groups = groups;

    // The same names at the same places: the index is shared, not rebuilt.
    copy->indexByName = indexByName;
    copy->parameters.reserve (parameters.size());

    // Parameters are cloned one by one, so a live effect's values change apart from its
    // template's.
    for (auto& parameter : parameters)
        copy->parameters.push_back (parameter->clone());

    return copy;
}

bool Effect::addParameter (std::unique_ptr<Parameter> parameter)
{
    if (parameter == nullptr || hasParameter (parameter->getName()))
        return false;

    // An index that a clone shares is copied before it changes.
    if (indexByName.use_count() > 1)
        indexByName = std::make_shared<std::map<juce::String, size_t>> (*indexByName);

    (*indexByName)[parameter->getName()] = parameters.size();
    // The index entry was set to the size before the push, so it equals the new parameter's place:
    // a third parameter gets 2.
    parameters.push_back (std::move (parameter));
    return true;
}

std::unique_ptr<juce::XmlElement> Effect::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("effect");
    element->setAttribute ("id", id);
    element->setAttribute ("power", power ? "1" : "0");

    auto* list = element->createNewChildElement ("parameters");

    for (auto& parameter : parameters)
        if (! parameter->isConstant() && ! parameter->isVolatile())
            list->addChildElement (parameter->createXml().release());

    return element;
}
} // namespace kq
