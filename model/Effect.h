#pragma once

#include "model/Parameter.h"

#include <map>
#include <memory>
#include <vector>

namespace kq
{
// A named group of an effect's parameters, as the editor shows them on a tab.
struct ParameterGroup
{
    juce::String name, label;
    juce::StringArray parameterNames;
};

// One section of the effect: its parameters in catalog order and its groups
// (the unnamed group last). Templates are built from the catalog; every live
// effect is a clone. Clones share their template's group records, which are
// reference-counted so that neither may dangle whichever goes first.
class Effect
{
public:
    virtual ~Effect() = default;

    // Null when the entry has no id. Parameters of an unknown type, of an
    // undeclared group or with a repeated name are left out (logged in debug
    // builds), so that a faulty catalog still builds.
    static std::unique_ptr<Effect> createFromCatalogEntry (const juce::XmlElement& entry);

    const juce::String& getId() const noexcept { return id; }
    const juce::String& getLabel() const noexcept { return label; }
    const juce::String& getCategory() const noexcept { return category; }
    bool isHidden() const noexcept { return hidden; }
    float getProcessingWeight() const noexcept { return processingWeight; }
    const juce::PropertySet& getProperties() const noexcept { return properties; }

    int getNumParameters() const noexcept { return (int) parameters.size(); }
    Parameter* getParameterAt (int index) const noexcept;
    Parameter* getParameter (const juce::String& name) const; // null when there is none
    bool hasParameter (const juce::String& name) const;

    int getNumGroups() const noexcept { return (int) groups.size(); }

    // An index out of range gives an empty group.
    const ParameterGroup& getGroup (int index) const noexcept;

    std::unique_ptr<Effect> clone() const;

    // Adds by name and in order; a name already present is refused.
    bool addParameter (std::unique_ptr<Parameter> parameter);

    // The `effect` element of preset XML: "id", "power" and a `parameters`
    // child with every parameter that is neither constant nor volatile.
    std::unique_ptr<juce::XmlElement> createXml() const;

    // Stored in presets; on when built. Processing does not read it.
    bool power = true;

private:
    Effect() = default;
    Effect (const Effect&) = delete;
    Effect& operator= (const Effect&) = delete;

    juce::String id, label, category;
    bool hidden = false;
    float processingWeight = 0.0f;
    juce::PropertySet properties;

    // Each name's place in parameters; clones share their template's.
    std::shared_ptr<std::map<juce::String, size_t>> indexByName = std::make_shared<std::map<juce::String, size_t>>();
    std::vector<std::unique_ptr<Parameter>> parameters;
    std::map<juce::String, std::shared_ptr<ParameterGroup>> groupsByName;
    std::vector<std::shared_ptr<ParameterGroup>> groups;
};
} // namespace kq
