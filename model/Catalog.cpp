/*
 * Builds the effect catalog from XML in two passes: declared categories first, then entries. Each
 * entry becomes a template Effect filed under its named category or under the unnamed last one.
 * After that the catalog only answers lookups and clones templates, and createEffectFromXml lays
 * stored preset values over such a clone.
 */
#include "model/Catalog.h"

#include "model/XmlAttributes.h"

#include <algorithm>

namespace kq
{
std::unique_ptr<Catalog> Catalog::createFromXml (const juce::XmlElement& root)
{
    std::unique_ptr<Catalog> catalog (new Catalog());

    for (auto* child : root.getChildIterator())
        if (hasTagNameIgnoringCase (*child, "category"))
            addDeclaration (catalog->categories, *child);

    // Pushed after the declared categories and before any entry, so back() is the unnamed category
    // and the search below stops one short of it.
    catalog->categories.push_back ({}); // the unnamed category collects the rest

    for (auto* child : root.getChildIterator())
    {
        if (! hasTagNameIgnoringCase (*child, "entry"))
            continue;

        auto effect = Effect::createFromCatalogEntry (*child);

        if (effect == nullptr)
            continue;

        const auto id = effect->getId();

        // The first entry with an id wins; later ones are dropped before they reach any category
        // or ids.
        if (catalog->templates.count (id) != 0)
        {
            DBG ("catalog: repeated entry " << id << " is skipped");
            continue;
        }

        auto* category = &catalog->categories.back();

        if (effect->getCategory().isNotEmpty())
        {
            // Searching only up to end() - 1 keeps the unnamed category, whose name is empty, out
            // of the match.
            auto found = std::find_if (catalog->categories.begin(), catalog->categories.end() - 1,
                                       [&] (const Category& c) { return c.name == effect->getCategory(); });

            if (found != catalog->categories.end() - 1)
            {
                category = &*found;
            }
            else
            {
                DBG ("catalog: entry " << id << " names undeclared category " << effect->getCategory());
            }
        }

        // The id is added both to its category and to the catalog-wide ids list, in entry order.
        category->effectIds.add (id);
        catalog->ids.add (id);
        catalog->templates[id] = std::move (effect);
    }

    return catalog;
}

const Category& Catalog::getCategory (int index) const noexcept
{
    // A function-local empty Category, so that an index out of range still returns a valid
    // reference.
    static const Category none;
    return juce::isPositiveAndBelow (index, getNumCategories()) ? categories[(size_t) index] : none;
}

bool Catalog::hasEffect (const juce::String& id) const
{
    return templates.count (id) != 0;
}

const Effect* Catalog::getTemplate (const juce::String& id) const
{
    const auto found = templates.find (id);
    return found != templates.end() ? found->second.get() : nullptr;
}

std::unique_ptr<Effect> Catalog::createEffect (const juce::String& id) const
{
    auto* effectTemplate = getTemplate (id);
    return effectTemplate != nullptr ? effectTemplate->clone() : nullptr;
}

std::unique_ptr<Effect> Catalog::createEffectFromXml (const juce::XmlElement& element, int* numSkipped) const
{
    if (! hasTagNameIgnoringCase (element, "effect"))
        return nullptr;

    auto effect = createEffect (getStringAttribute (element, "id"));

    if (effect == nullptr)
        return nullptr;

    // power is set only when the attribute is present; otherwise the template's value stays.
    if (auto* power = findAttribute (element, "power"))
        effect->power = parseBoolText (*power);

    int skipped = 0;

    for (auto* list : element.getChildIterator())
    {
        if (! hasTagNameIgnoringCase (*list, "parameters"))
            continue;

        for (auto* stored : list->getChildIterator())
        {
            if (! hasTagNameIgnoringCase (*stored, "parameter"))
                continue;

            // One value that cannot be read costs that value only: a session
            // saved with it still opens with everything else.
            auto* name = findAttribute (*stored, "name");
            auto* parameter = name != nullptr ? effect->getParameter (*name) : nullptr;

            if (parameter == nullptr || ! parameter->restoreFromXml (*stored))
                ++skipped;
        }

        break; // only the first `parameters` child counts
    }

    // Adds to numSkipped rather than overwriting it, so one counter can total several effects.
    if (numSkipped != nullptr)
        *numSkipped += skipped;

    return effect;
}
} // namespace kq
