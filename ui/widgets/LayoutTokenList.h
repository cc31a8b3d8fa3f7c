#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace kq
{
// One piece of flowed text: a word, a run of spaces, a line break or a
// picture. The layout gives it its place; y is the top of its line.
class LayoutToken
{
public:
    virtual ~LayoutToken() = default;

    // Draws the token with its place moved by the offset.
    virtual void draw (juce::Graphics& g, int offsetX, int offsetY) const = 0;

    int x = 0, y = 0;
    int width = 0, height = 0;
    int line = 0, lineHeight = 0;

    // Spaces and line breaks: not drawn, not counted in line widths, and they
    // never wrap a line.
    bool whitespace = false;

    // The next token starts a new line.
    bool lineBreakAfter = false;
};

// A word, a run of spaces or a line break ("\r\n" is one), in a font and colour.
class TextLayoutToken : public LayoutToken
{
public:
    TextLayoutToken (bool isWhitespace, const juce::String& text, const juce::Font& font, juce::Colour colour,
                     bool verticallyCentred);

    void draw (juce::Graphics& g, int offsetX, int offsetY) const override;

    const juce::String text;
    const juce::Font font;
    const juce::Colour colour;
    const bool verticallyCentred; // else the text sits on the bottom of its line
};

// A picture, unscaled, on a line that ends with it. The picture is not owned.
class ImageLayoutToken : public LayoutToken
{
public:
    explicit ImageLayoutToken (const juce::Image* image);

    void draw (juce::Graphics& g, int offsetX, int offsetY) const override;

    const juce::Image* const image;
};

// Text and pictures flowed into lines of a width, with a justification.
//
// Message thread only.
class LayoutTokenList
{
public:
    LayoutTokenList();
    ~LayoutTokenList();

    // Cuts the text into words, space runs and line breaks and appends them.
    void addText (const juce::String& text, const juce::Font& font, juce::Colour colour, bool verticallyCentred);
    void addImage (const juce::Image* image);
    void add (std::unique_ptr<LayoutToken> token);

    // Flows every token into lines no wider than the width (a word wider
    // than the width stands alone and overflows); unless left-justified,
    // moves each line's text by its free space (half of it when centred),
    // and centres each picture on its own.
    void layout (int width, juce::Justification justification);

    // The bottom of the lowest token that is drawn (0 without such tokens).
    int getHeight() const;
    int getLineWidth (int line) const;
    int getNumLines() const noexcept { return numLines; }

    // -1 until laid out, and again once tokens were added or cleared.
    int getLayoutWidth() const noexcept { return layoutWidth; }

    int size() const noexcept { return (int) tokens.size(); }
    const LayoutToken& operator[] (int index) const { return *tokens[(size_t) index]; }

    void draw (juce::Graphics& g, int x, int y) const;
    void clear();

    // The pieces addText makes of a text: word runs, space runs, and each
    // line break on its own ("\r\n" as one).
    struct Piece
    {
        juce::String text;
        bool whitespace;
    };
    static std::vector<Piece> split (const juce::String& text);

private:
    std::vector<std::unique_ptr<LayoutToken>> tokens;
    int numLines = 0;
    int layoutWidth = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutTokenList)
};
} // namespace kq
