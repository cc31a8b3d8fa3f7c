/*
 * Checks how ParameterDescriptor maps a 0..1 normal value to a user value for each curve code and
 * back, and how ReverbAlgorithm uses a descriptor table for its setters, name lookup and activity
 * switch. Table-driven cases build one descriptor per row and compare both directions. A recording
 * subclass counts reset and applyParameter calls, so the tests can tell a setter that only
 * converts from one that applies. Expected values are worked numbers; for example, curve 1 over
 * 40..20000 at 0.5 gives sqrt(40 × 20000) ≈ 894.427.
 */
#include "engine/dsp/ParameterDescriptor.h"
#include "engine/dsp/ReverbAlgorithm.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // The cases give the tables' curve codes.
    ParameterDescriptor::Curve curveOf (int code) { return static_cast<ParameterDescriptor::Curve> (code); }

    // One normalToUser row gives the curve code, the range lo..hi, the normal input and the user
    // value expected from it.
    struct NormalCase
    {
        int curve;
        float lo, hi, normal, user;
    };

    // One userToNormal row gives the user value passed in, the value it must be clamped to in
    // place, and the normal value returned.
    struct UserCase
    {
        int curve;
        float lo, hi, user, clamped, normal;
    };
}

TEST (ParameterDescriptor, NormalToUserFollowsEachCurve)
{
    // The rows fix each curve's shape. Code 7 is geometric on each half around 1.0, so 0.25 gives
    // sqrt(0.05 × 1) ≈ 0.2236. Code 8 puts 20 at the middle. Codes 3 and 8 give -1000 at normal 0.
    const NormalCase cases[] = {
        { 0, -18, 18, 0.25f, -9.0f },
        { 9, 0, 10, 0.3f, 3.0f },              // unknown curves behave as linear
        { 1, 40, 20000, 0.5f, 894.427f },      // EQ Freq
        { 1, 0.001f, 1, 0.5f, 0.0316228f },    // gate attack
        { 1, 0.01f, 2, 0.5f, 0.141421f },      // gate release
        { 2, 0, 10, 0.04f, 0.0f },
        { 2, 0, 10, 0.05f, 1.0f },             // 0.5 rounds up
        { 2, 0, 10, 1.0f, 10.0f },
        { 2, -1, 1, 0.25f, -1.0f },            // -0.5 rounds away from zero
        { 3, -40, 12, 0.0f, -1000.0f },
        { 3, -40, 12, 1.0f, 12.0f },
        { 4, 0.2f, 20, 0.0f, 0.0f },
        { 4, 0.2f, 20, 1.0f, 1000.0f },
        { 4, 0.2f, 20, 0.5f, 2.0f },
        { 5, 1, 100, 0.5f, 0.0f },
        { 5, 1, 100, 1.0f, 100.0f },
        { 5, 1, 100, 0.0f, -100.0f },
        { 6, 1, 100, 1.0f, 100.0f },
        { 6, 1, 100, 0.0f, 1.0f },
        { 7, 0.05f, 2.5f, 0.5f, 1.0f },
        { 7, 0.05f, 2.5f, 0.0f, 0.05f },
        { 7, 0.05f, 2.5f, 1.0f, 2.5f },
        { 7, 0.05f, 2.5f, 0.25f, 0.223607f },
        { 7, 0.05f, 2.5f, 0.75f, 1.58114f },
        { 8, 0, 30, 0.0f, -1000.0f },
        { 8, 0, 30, 0.5f, 20.0f },
        { 8, 0, 30, 1.0f, 30.0f },
    };

    for (const auto& c : cases)
    {
        const ParameterDescriptor d { curveOf (c.curve), c.lo, c.hi, "p", nullptr };
        // The tolerance scales with the expected value and has a small floor, so rows expecting 0
        // can still pass.
        EXPECT_NEAR (d.normalToUser (c.normal), c.user, std::fabs (c.user) * 1e-5f + 1e-6f)
            << "curve " << c.curve << " normal " << c.normal;
    }
}

TEST (ParameterDescriptor, UserToNormalClampsByTheCurveRule)
{
    const UserCase cases[] = {
        { 0, 0, 1, 1.5f, 1.0f, 1.0f },
        { 0, 0, 1, -0.5f, 0.0f, 0.0f },
        { 2, 0, 10, 4.4f, 4.4f, 0.44f },          // user values are not rounded
        { 3, -40, 12, -1000.0f, -1000.0f, 0.0f }, // "off" survives the clamp
        { 3, -40, 12, 20.0f, 12.0f, 1.0f },
        { 3, -40, 12, -40.0f, -40.0f, 0.0f },
        { 4, 0.2f, 20, 1000.0f, 20.0f, 1.0f },
        { 4, 0.2f, 20, 0.0f, 0.2f, 0.0f },
        { 4, 0.2f, 20, 2.0f, 2.0f, 0.5f },
        { 5, 1, 100, 0.5f, 0.5f, 0.5f },
        { 5, 1, 100, -100.0f, -100.0f, 0.0f },
        { 5, 1, 100, 100.0f, 100.0f, 1.0f },
        { 5, 1, 100, -150.0f, -100.0f, 0.0f },
        { 6, 1, 100, 1.0f, 1.0f, 0.0f },
        { 6, 1, 100, 100.0f, 100.0f, 1.0f },
        { 7, 0.05f, 2.5f, 1.0f, 1.0f, 0.5f },
        { 7, 0.05f, 2.5f, 0.05f, 0.05f, 0.0f },
        { 7, 0.05f, 2.5f, 2.5f, 2.5f, 1.0f },
        { 8, 0, 30, 20.0f, 20.0f, 0.5f },
        { 8, 0, 30, 25.0f, 25.0f, 0.75f },
        { 8, 0, 30, -1000.0f, -1000.0f, 0.0f },
        { 8, 0, 30, 40.0f, 30.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        const ParameterDescriptor d { curveOf (c.curve), c.lo, c.hi, "p", nullptr };
        float u = c.user;
        // userToNormal writes the clamped value back through the pointer, so the test checks both
        // the clamped user value and the returned normal.
        const float n = d.userToNormal (&u);
        EXPECT_FLOAT_EQ (u, c.clamped) << "curve " << c.curve << " user " << c.user;
        EXPECT_NEAR (n, c.normal, 1e-5f) << "curve " << c.curve << " user " << c.user;
    }
}

TEST (ParameterDescriptor, EveryCurveRoundTripsInsideItsRange)
{
    for (int curve = 0; curve <= 8; ++curve)
    {
        const ParameterDescriptor d { curveOf (curve), curve == 5 || curve == 6 ? 1.0f : 0.05f, 20.0f, "p", nullptr };
        // Only interior normals from 0.05 to 0.95 are tried. The 0.96 bound keeps the last step
        // even though the float sum drifts.
        for (float n = 0.05f; n < 0.96f; n += 0.05f)
        {
            if (curve == 2)
                continue; // rounding is one-way by design
            float u = d.normalToUser (n);
            EXPECT_NEAR (d.userToNormal (&u), n, 2e-5f) << "curve " << curve << " normal " << n;
        }
    }
}

namespace
{
    const ParameterDescriptor testTable[] = {
        { ParameterDescriptor::Curve::linearWithOff, -40, 12, "Level", "dB" },
        { ParameterDescriptor::Curve::roundedLinear, 0, 10, "Count", nullptr },
    };

    // Counts reset and applyParameter calls and keeps the last applied user value, so a test can
    // see which setter calls reach the algorithm.
    class RecordingAlgorithm : public ReverbAlgorithm
    {
    public:
        RecordingAlgorithm() { setParameterTable (testTable, 2); }
        void reset() override { ++resets; }
        void process (AudioBlock*, const AudioBlock*, int) override {}

        int resets = 0, applied = 0;
        float lastUser = 0;

    protected:
        void applyParameter (int, float user, float) override
        {
            ++applied;
            lastUser = user;
        }
    };
}

TEST (ReverbAlgorithm, SettersFollowTheTableContract)
{
    RecordingAlgorithm a;
    // With a last argument of 1 the setters only convert. Normal 0.05 on the rounded curve gives
    // user 1.0, and user 20 on Level gives normal 1.0; neither calls applyParameter.
    EXPECT_FLOAT_EQ (a.setParameterNormalValue (1, 0.05f, 1), 1.0f);
    EXPECT_FLOAT_EQ (a.setParameterUserValue (0, 20.0f, 1), 1.0f);
    EXPECT_EQ (a.applied, 0); // query and convert change nothing

    // With 0 the value is applied. Normal 0 on Level passes the off value -1000 on, and user 99 is
    // clamped to 12 before it is passed.
    EXPECT_FLOAT_EQ (a.setParameterNormalValue (0, 0.0f, 0), -1000.0f);
    EXPECT_EQ (a.lastUser, -1000.0f);
    EXPECT_FLOAT_EQ (a.setParameterUserValue (0, 99.0f, 0), 1.0f);
    EXPECT_EQ (a.lastUser, 12.0f);
    EXPECT_EQ (a.applied, 2);

    // Index 5 lies outside the two-entry table and yields -1. findParameter matches names
    // case-sensitively.
    EXPECT_EQ (a.setParameterUserValue (5, 1.0f, 0), -1.0f);
    EXPECT_EQ (a.findParameter ("Count"), 1);
    EXPECT_EQ (a.findParameter ("count"), -1);

    ParameterTableInfo info;
    // getParameterInfo returns the table pointer itself and fills in the entry count.
    EXPECT_EQ (a.getParameterInfo (&info), testTable);
    EXPECT_EQ (info.count, 2);
    EXPECT_EQ (info.kind, 4);
}

TEST (ReverbAlgorithm, SwitchingOffResetsOnce)
{
    RecordingAlgorithm a;
    // Only a change to inactive resets. A second setActive(0) while already inactive does not
    // reset again.
    a.setActive (1);
    EXPECT_EQ (a.resets, 0);
    a.setActive (0);
    a.setActive (0);
    EXPECT_EQ (a.resets, 1);
    EXPECT_EQ (a.isActive(), 0);
}
