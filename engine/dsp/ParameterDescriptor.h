#pragma once

// One row of a section's static parameter table: converts between the normal
// value (0..1, what hosts and knobs hold) and the user value (in the unit
// shown), and clamps user values to the row's range.
struct ParameterDescriptor
{
    // How a row maps normal values to user values. The numbers are the
    // tables' curve codes; any other code maps linearly.
    enum class Curve : int
    {
        linear = 0,
        exponential = 1,
        roundedLinear = 2,
        linearWithOff = 3,
        exponentialWithEnds = 4,
        bipolarExponential = 5,
        reverseExponential = 6,
        centredOnOne = 7,
        twoSlopeLinear = 8
    };

    Curve curve;
    float min;
    float max;
    const char* name;
    const char* unit; // may be null

    float normalToUser (float normal) const noexcept;

    // Clamps *userValue in place by the curve's rule, then returns its normal value.
    float userToNormal (float* userValue) const noexcept;

    // The clamp of userToNormal alone, for callers that need no normal value.
    float clampUserValue (float userValue) const noexcept;

    // Pure form of userToNormal for callers that only want the answer.
    float normalOf (float userValue) const noexcept { return userToNormal (&userValue); }
};

// What ReverbAlgorithm::getParameterInfo fills in.
struct ParameterTableInfo
{
    const ParameterDescriptor* table = nullptr;
    int count = 0;
    int kind = 4;
    unsigned char flag = 1;
    int reserved = 0;
};

// Index of the row called name (compared exactly), or -1.
int findParameterIndex (const ParameterDescriptor* table, int count, const char* name) noexcept;
