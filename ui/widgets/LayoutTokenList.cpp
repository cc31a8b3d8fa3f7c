/*
 * Turns text into word, space and line-break tokens, and images into tokens that end their line,
 * then flows them in order into a given width. layout places each token, wraps greedily by looking
 * one token ahead, gives every token on a line that line's tallest height, and shifts lines for
 * centred or right justification. Adding or clearing resets the cached width so the next layout
 * reflows.
 */
#include "ui/widgets/LayoutTokenList.h"

namespace kq
{
namespace
{
bool isBreak (juce::juce_wchar c) noexcept { return c == '\r' || c == '\n'; }

bool isOnlyBreaks (const juce::String& text)
{
    // A lone line feed or a CR LF pair qualifies; an empty string, or a space before a line feed,
    // does not.
    return text.isNotEmpty() && text.removeCharacters ("\r\n").isEmpty();
}
} // namespace

//==============================================================================
TextLayoutToken::TextLayoutToken (bool isWhitespace, const juce::String& t, const juce::Font& f, juce::Colour c,
                                  bool centred)
    : text (t),
      font (f),
      colour (c),
      verticallyCentred (centred)
{
    whitespace = isWhitespace;
    // Break tokens take no width, so they never make a line wider.
    width = isOnlyBreaks (text) ? 0 : font.getStringWidth (text);
    height = juce::roundToInt (font.getHeight());
    lineBreakAfter = text.containsAnyOf ("\r\n");
}

void TextLayoutToken::draw (juce::Graphics& g, int offsetX, int offsetY) const
{
    if (whitespace)
        return;

    // The offset inside the line: in a 30-pixel line a 20-pixel font sits 5 pixels down when
    // centred, else 10, resting on the line's bottom.
    const int d = verticallyCentred ? (lineHeight - height) / 2 : lineHeight - height;
    g.setFont (font);
    g.setColour (colour);
    g.drawSingleLineText (text.trimEnd(), offsetX + x, offsetY + y + juce::roundToInt (font.getAscent()) + d);
}

ImageLayoutToken::ImageLayoutToken (const juce::Image* picture) : image (picture)
{
    if (image != nullptr)
    {
        width = image->getWidth();
        height = image->getHeight();
    }
    // Every image ends its line, even with a null pointer; a null image leaves width and height as
    // they were and draws nothing.
    lineBreakAfter = true;
}

void ImageLayoutToken::draw (juce::Graphics& g, int offsetX, int offsetY) const
{
    // Bottom-aligned in its line.
    if (image != nullptr && ! whitespace)
        g.drawImageAt (*image, offsetX + x, offsetY + y + lineHeight - height);
}

//==============================================================================
LayoutTokenList::LayoutTokenList() = default;
LayoutTokenList::~LayoutTokenList() = default;

// Cuts text into maximal runs of word or whitespace characters, with each line break its own piece
// marked as whitespace and a CR LF pair kept as one: "ab  c\r\nd" gives ab, two spaces, c, CR LF,
// d.
std::vector<LayoutTokenList::Piece> LayoutTokenList::split (const juce::String& text)
{
    enum class Kind
    {
        none,
        word,
        space
    };

    std::vector<Piece> pieces;
    juce::String run;
    auto kind = Kind::none;
    const auto flush = [&]
    {
        if (run.isNotEmpty())
            pieces.push_back ({ run, kind == Kind::space });
        run.clear();
        kind = Kind::none;
    };

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();

        if (isBreak (c))
        {
            flush();
            // After the advance, p points at the following character; at the end it reads the
            // terminating zero, so no pair forms.
            if (c == '\r' && *p == '\n')
            {
                ++p;
                pieces.push_back ({ "\r\n", true });
            }
            else
                pieces.push_back ({ juce::String::charToString (c), true });
            continue;
        }

        const auto k = juce::CharacterFunctions::isWhitespace (c) ? Kind::space : Kind::word;
        if (k != kind)
            flush();
        kind = k;
        run += juce::String::charToString (c);
    }
    flush();
    return pieces;
}

void LayoutTokenList::addText (const juce::String& text, const juce::Font& font, juce::Colour colour, bool verticallyCentred)
{
    for (const auto& piece : split (text))
        add (std::make_unique<TextLayoutToken> (piece.whitespace, piece.text, font, colour, verticallyCentred));
}

void LayoutTokenList::addImage (const juce::Image* image)
{
    add (std::make_unique<ImageLayoutToken> (image));
}

void LayoutTokenList::add (std::unique_ptr<LayoutToken> token)
{
    if (token == nullptr)
        return;
    tokens.push_back (std::move (token));
    layoutWidth = -1; // the new token has no place yet
}

void LayoutTokenList::layout (int width, juce::Justification justification)
{
    layoutWidth = width;
    numLines = 0;
    if (tokens.empty())
        return;

    int x = 0, top = 0, line = 0, lineHeight = 0;
    size_t lineStart = 0;
    const auto finishLine = [&] (size_t end)
    {
        for (size_t k = lineStart; k < end; ++k)
            tokens[k]->lineHeight = lineHeight;
    };

    for (size_t i = 0; i < tokens.size(); ++i)
    {
        auto& token = *tokens[i];
        token.x = x;
        token.y = top;
        token.line = line;
        lineHeight = juce::jmax (lineHeight, token.height);

        const auto* next = i + 1 < tokens.size() ? tokens[i + 1].get() : nullptr;
        if (next == nullptr)
            break;

        bool newLine = token.lineBreakAfter;
        if (! newLine)
        {
            x += token.width;
            newLine = ! next->whitespace && x + next->width > width;
        }

        if (newLine)
        {
            // Tokens from lineStart through i make up the finished line and all take its tallest
            // height.
            finishLine (i + 1);
            lineStart = i + 1;
            top += lineHeight;
            x = 0;
            lineHeight = 0;
            ++line;
        }
    }
    finishLine (tokens.size());
    numLines = line + 1;

    // Left-justified lines keep their positions; any other flags go on to the per-line pass.
    if (justification.testFlags (juce::Justification::left))
        return;

    for (int l = 0; l < numLines; ++l)
    {
        // free is negative when a token overflows the width, so centring or right alignment then
        // moves the line left.
        const int free = width - getLineWidth (l);
        const int shift = justification.testFlags (juce::Justification::horizontallyCentred) ? free / 2
                          : justification.testFlags (juce::Justification::right)             ? free
                                                                                              : 0;
        for (auto& token : tokens)
        {
            if (token->line != l)
                continue;
            if (dynamic_cast<ImageLayoutToken*> (token.get()) != nullptr)
                token->x += (width - token->width - token->x) / 2;
            else
                token->x += shift;
        }
    }
}

int LayoutTokenList::getHeight() const
{
    // Uses token heights, not line heights, and skips whitespace, so break and space tokens add
    // nothing.
    int height = 0;
    for (const auto& token : tokens)
        if (! token->whitespace)
            height = juce::jmax (height, token->y + token->height);
    return height;
}

int LayoutTokenList::getLineWidth (int line) const
{
    int lineWidth = 0;
    for (const auto& token : tokens)
        if (token->line == line && ! token->whitespace)
            lineWidth = juce::jmax (lineWidth, token->x + token->width);
    return lineWidth;
}

void LayoutTokenList::draw (juce::Graphics& g, int x, int y) const
{
    // Only what the clip region shows: a scroller shows a few lines of many.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
    {
        const auto& token = **it;
        // The test box is at least 1 by 1 and spans the line height, so zero-width tokens are
        // still tested.
        if (g.clipRegionIntersects ({ x + token.x, y + token.y, juce::jmax (1, token.width), juce::jmax (1, token.lineHeight) }))
            token.draw (g, x, y);
    }
}

void LayoutTokenList::clear()
{
    tokens.clear();
    numLines = 0;
    // -1 matches no layout width, so the next width check reflows.
    layoutWidth = -1;
}
} // namespace kq
