#pragma once

#include <string>

// Names the code at a return address, for reports of what a thread called:
// the library or program it lies in, and its function (demangled), read from
// that file's own symbol table, so that functions that are not exported
// (everything in a plug-in bundle but its entry points) have names too.
namespace codesymbols
{
struct Location
{
    std::string object;   // the file's full path; empty when unknown
    std::string function; // empty when the file has no symbol for it
};

Location locate (const void* address);
} // namespace codesymbols
