#pragma once

#include <string>

// What the load routine and the install record need to know about the
// process: the file of the library that holds our code, and which libraries
// the host has loaded.
namespace solavin2::platform
{
    // Full path of the loaded library or program that contains the address;
    // empty when the address belongs to no loaded file.
    std::string getModuleFileName (const void* addressInside);

    // True when a library with this file name (no folder; case ignored) is
    // loaded in the process.
    bool isLibraryLoaded (const std::string& fileName);

    // File extension of shared libraries here, without the dot.
    constexpr const char* sharedLibraryExtension = "so";
}
