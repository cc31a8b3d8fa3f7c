#pragma once

#include <juce_core/juce_core.h>

namespace kq
{
// The address of the maker's update service; one per process, owned by the
// shared resources and handed to the update check.
struct RpcEndpoint
{
    explicit RpcEndpoint (const juce::URL& address) : url (address) {}

    juce::URL url;

    // Two switches of the makers' endpoint record; nothing in this product sets them.
    bool flagA = false;
    bool flagB = false;
};
} // namespace kq
