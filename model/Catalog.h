#pragma once

#include "model/Effect.h"

namespace kq
{
// A named list of effects, for menus that group them.
struct Category
{
    juce::String name, label;
    juce::StringArray effectIds;
};

// The definition of the effect's sections as data: one template effect per
// catalog entry. Built once, then only read.
class Catalog
{
public:
    virtual ~Catalog() = default;

    // Entries without id or with a repeated id are left out, and so are faulty
    // parameters (see Effect); an entry of an undeclared category is listed in
    // the unnamed category. The catalog always builds.
    static std::unique_ptr<Catalog> createFromXml (const juce::XmlElement& root);

    bool hasEffect (const juce::String& id) const;

    // A clone of the template at its catalog defaults; null for an unknown id.
    std::unique_ptr<Effect> createEffect (const juce::String& id) const;

    // A clone holding the values stored in an `effect` element of preset XML,
    // or null when the element is not one or names no template. Every value
    // that reads is taken; a `parameter` without "name", of a name the effect
    // lacks (a newer version's) or whose value does not read is passed over,
    // its parameter keeping the catalog default (a syncable one keeps what it
    // read before the fault), and counted in numSkipped when given.
    std::unique_ptr<Effect> createEffectFromXml (const juce::XmlElement& element, int* numSkipped = nullptr) const;

    const Effect* getTemplate (const juce::String& id) const;
    const juce::StringArray& getIds() const noexcept { return ids; }

    // Declared categories first, then the unnamed one. An index out of range
    // gives an empty category.
    int getNumCategories() const noexcept { return (int) categories.size(); }
    const Category& getCategory (int index) const noexcept;

private:
    Catalog() = default;
    Catalog (const Catalog&) = delete;
    Catalog& operator= (const Catalog&) = delete;

    std::map<juce::String, std::unique_ptr<Effect>> templates;
    juce::StringArray ids;
    std::vector<Category> categories;
};
} // namespace kq
