#pragma once

#include "model/Parameter.h"

namespace kq
{
// The catalog's factory of parameters: builds the kind named by the
// element's "type" (compared case-sensitively); null for an unknown type.
// Kept apart from the base class so that it alone knows every kind.
std::unique_ptr<Parameter> createParameterFromXml (const juce::XmlElement& element, bool autoGroups);
} // namespace kq
