/*
 * Checks that joinTokens puts one semicolon between tokens, and that splitTokens cuts at every
 * semicolon and keeps the empty tokens between them.
 */
#include "model/Tokens.h"

#include <gtest/gtest.h>

namespace
{
TEST (Tokens, JoinAndSplitAtSemicolons)
{
    EXPECT_EQ (kq::joinTokens ({}), "");
    EXPECT_EQ (kq::joinTokens ({ "cp" }), "cp");
    EXPECT_EQ (kq::joinTokens ({ "cm", "3", "0" }), "cm;3;0");

    // An empty string splits into no tokens, while ";" splits into two empty ones.
    EXPECT_EQ (kq::splitTokens ("").size(), 0);
    EXPECT_EQ (kq::splitTokens ("cs"), juce::StringArray ("cs"));
    EXPECT_EQ (kq::splitTokens ("pp;3;general"), juce::StringArray ({ "pp", "3", "general" }));
    EXPECT_EQ (kq::splitTokens ("a;;b;"), juce::StringArray ({ "a", "", "b", "" }));
    EXPECT_EQ (kq::splitTokens (";"), juce::StringArray ({ "", "" }));
}
} // namespace
