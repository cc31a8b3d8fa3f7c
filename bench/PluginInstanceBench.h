#pragma once

class CounterMedians;

// What one more instance costs a host: the time to construct it (create,
// prepare, state) and the memory it keeps, for our bundles in both formats,
// our processor without a wrapper and the peers.
namespace pluginbench
{
void registerInstanceBenchmarks();

// When the program was started as the memory measurement's child
// (--instance-memory=<way>): runs it and returns the exit status; -1 otherwise.
int runInstanceMemoryChild (int argc, char** argv);

void printInstanceTable (const CounterMedians& reporter);
} // namespace pluginbench
