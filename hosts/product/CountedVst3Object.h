#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

// The reference count of our own VST3 interface objects: each is made with
// one reference (its maker's) and deletes itself with the last. The deriving
// class answers queryInterface and implements the interfaces' own members.
//
// Threads: hosts take and release references on any thread, hence the
// atomic count.
template <typename... Interfaces>
class CountedVst3Object : public Interfaces...
{
public:
    Steinberg::uint32 PLUGIN_API addRef() override { return ++references; }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    CountedVst3Object() = default;
    virtual ~CountedVst3Object() = default;

private:
    std::atomic<Steinberg::uint32> references { 1 };
};
