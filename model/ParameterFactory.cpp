/*
 * Picks the concrete parameter kind from the element's "type" attribute and builds it from the
 * same element and autoGroups flag. The types are compared exactly, so at most one branch can
 * match and their order does not matter. Any type not listed here, including a missing one, gives
 * null.
 */
#include "model/ParameterFactory.h"

#include "model/BoolParameter.h"
#include "model/EngineContinuousParameter.h"
#include "model/EngineDiscreteParameter.h"
#include "model/EngineRawParameter.h"
#include "model/EngineSyncableParameter.h"
#include "model/StringParameter.h"
#include "model/XmlAttributes.h"

namespace kq
{
std::unique_ptr<Parameter> createParameterFromXml (const juce::XmlElement& element, bool autoGroups)
{
    const auto type = getStringAttribute (element, "type");

    if (type == "engine_continuous") return std::make_unique<EngineContinuousParameter> (element, autoGroups);
    if (type == "bool")              return std::make_unique<BoolParameter> (element, autoGroups);
    if (type == "engine_bool")       return std::make_unique<EngineBoolParameter> (element, autoGroups);
    if (type == "engine_syncable")   return std::make_unique<EngineSyncableParameter> (element, autoGroups);
    if (type == "engine_discrete")   return std::make_unique<EngineDiscreteParameter> (element, autoGroups);
    if (type == "engine_list")       return std::make_unique<EngineListParameter> (element, autoGroups);
    if (type == "engine_raw")        return std::make_unique<EngineRawParameter> (element, autoGroups);
    if (type == "string")            return std::make_unique<StringParameter> (element, autoGroups);

    // Callers get null rather than a base object, so they must check the result before using it.
    return nullptr;
}
} // namespace kq
