#pragma once

#include <juce_core/juce_core.h>

#include <set>

namespace kq
{
// Registers every live object of T in a process-wide set, ordered by address,
// under one process-wide lock. The first object of the process calls
// T::initialiseSharedState and the last one to go T::releaseSharedState, both
// under that lock, so that objects made and destroyed on different threads at
// once can never set the shared state up twice or use it while it is deleted.
// As a base of T it is built before T's members (which may need the shared
// state) and destroyed after them.
template <class T>
class InstanceCounter
{
public:
    static int getNumLiveInstances()
    {
        const juce::ScopedLock lock (getLock());
        return (int) getSet().size();
    }

protected:
    InstanceCounter()
    {
        const juce::ScopedLock lock (getLock());

        if (getSet().empty())
            T::initialiseSharedState();

        getSet().insert (this);
    }

    ~InstanceCounter()
    {
        const juce::ScopedLock lock (getLock());
        getSet().erase (this);

        if (getSet().empty())
            T::releaseSharedState();
    }

private:
    // Function-local statics exist before any instance can be made, whatever
    // the order in which static objects of the program are built.
    static juce::CriticalSection& getLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    static std::set<const InstanceCounter*>& getSet()
    {
        static std::set<const InstanceCounter*> set;
        return set;
    }

    InstanceCounter (const InstanceCounter&) = delete;
    InstanceCounter& operator= (const InstanceCounter&) = delete;
};
} // namespace kq
