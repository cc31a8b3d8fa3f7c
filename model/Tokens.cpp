/*
 * Joins parts with ";" and cuts text back into them. Splitting keeps empty parts ("a;;b" gives
 * "a", "", "b"), so joining the result gives the text back.
 */
#include "model/Tokens.h"

namespace kq
{
juce::String joinTokens (const juce::StringArray& parts)
{
    return parts.joinIntoString (";");
}

juce::StringArray splitTokens (const juce::String& text)
{
    juce::StringArray parts;

    if (text.isEmpty())
        return parts;

    int start = 0;

    // For "a;b" the first cut adds "a" and moves start to 2; no ";" follows, so the rest, "b",
    // ends the list.
    for (;;)
    {
        const int end = text.indexOfChar (start, ';');

        if (end < 0)
        {
            parts.add (text.substring (start));
            return parts;
        }

        parts.add (text.substring (start, end));
        start = end + 1;
    }
}
} // namespace kq
