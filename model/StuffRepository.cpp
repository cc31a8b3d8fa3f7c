/*
 * Implements the named resource store. Each kind of resource has its own map keyed by name, and
 * adding under a taken name moves the old object into a retired vector instead of destroying it.
 * Loading an archive walks its zip entries, turns each path into a resource name, and lets
 * addResource pick a decoder from the path's extension. PNG and JPEG bytes stay encoded until the
 * first getImage decodes them. Drawables and look-and-feels come from a maker function that runs
 * once, on the first getDrawable or getLookAndFeel.
 */
#include "model/StuffRepository.h"

#include "platform/BoundedXml.h"

#include <utility>

namespace kq
{
namespace
{
// map[name] creates an empty slot when the name is new. An occupied slot's object moves to the
// retired vector so raw pointers already handed out stay valid, and then the new object takes the
// slot. A null object leaves the name mapped to null, which findIn reports as not found.
template <typename Map, typename Retired, typename Object>
void storeReplacing (Map& map, Retired& retired, const juce::String& name, Object object)
{
    auto& slot = map[name];

    if (slot != nullptr)
        retired.push_back (std::move (slot));

    slot = std::move (object);
}

// Returns the raw pointer held under the name, or nullptr when the name is absent; the pointer
// type follows from the map's unique_ptr element.
template <typename Map>
auto* findIn (const Map& map, const juce::String& name)
{
    const auto found = map.find (name);
    return found != map.end() ? found->second.get() : nullptr;
}

// With the prefix "/images/", "bg-graph" becomes "/images/bg-graph", while "/x/y" is returned
// unchanged.
juce::String withPrefixUnlessRooted (const juce::String& name, const char* prefix)
{
    return name.startsWithChar ('/') ? name : prefix + name;
}

bool hasPngSignature (const juce::MemoryBlock& bytes)
{
    static const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    // This needs strictly more bytes than the signature, so data holding the signature alone is
    // rejected. Only the leading bytes are compared.
    return bytes.getSize() > sizeof (signature) && memcmp (bytes.getData(), signature, sizeof (signature)) == 0;
}

// The part of a list line before any "#", trimmed.
juce::String contentOfLine (const juce::String& line)
{
    // "knob: 1, 2 # note" gives "knob: 1, 2"; a line holding only a comment gives empty text,
    // which the list readers skip.
    return line.upToFirstOccurrenceOf ("#", false, false).trim();
}
} // namespace

StuffRepository::~StuffRepository()
{
    // JUCE keeps only a weak reference to the default look-and-feel; hand it
    // back before ours go so nothing paints with a deleted one. After JUCE's
    // shutdown its desktop, and the reference with it, is gone already, and
    // asking now would build a new one.
    if (madeDefaultLookAndFeel && juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

bool StuffRepository::makeDefaultLookAndFeel (const juce::String& name)
{
    // This goes through getLookAndFeel, so it can run the interface maker first.
    auto* lookAndFeel = getLookAndFeel (name);
    if (lookAndFeel == nullptr)
        return false;

    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);
    // The flag is set only on success, so only then does the destructor hand JUCE's default back.
    madeDefaultLookAndFeel = true;
    return true;
}

void StuffRepository::addXml (const juce::String& name, std::unique_ptr<juce::XmlElement> xml)
{
    storeReplacing (xmls, replacedXmls, name, std::move (xml));
}

void StuffRepository::addImage (const juce::String& name, const juce::Image& image)
{
    // Pending encoded bytes under the name are dropped, so the name holds only this image.
    encodedImages.erase (name);
    storeReplacing (images, replacedImages, name, std::make_unique<juce::Image> (image));
}

void StuffRepository::addEncodedImage (const juce::String& name, juce::MemoryBlock bytes, bool png)
{
    // The newest under a name wins, as addImage's does; one decoded earlier stays alive.
    if (auto found = images.find (name); found != images.end())
    {
        replacedImages.push_back (std::move (found->second));
        images.erase (found);
    }

    // Earlier bytes under the name are overwritten rather than retired, because no pointer into
    // them was ever handed out.
    encodedImages[name] = { std::move (bytes), png };
}

void StuffRepository::addDrawable (const juce::String& name, std::unique_ptr<juce::Drawable> drawable)
{
    storeReplacing (drawables, replacedDrawables, name, std::move (drawable));
}

void StuffRepository::addLookAndFeel (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel)
{
    storeReplacing (lookAndFeels, replacedLookAndFeels, name, std::move (lookAndFeel));
}

void StuffRepository::addTypeface (const juce::String& name, juce::Typeface::Ptr typeface)
{
    // Typefaces are reference-counted, and points and rectangles are held by value, so overwriting
    // needs no retired list.
    typefaces[name] = typeface;
}

void StuffRepository::addPoint (const juce::String& name, juce::Point<int> point)
{
    points[name] = point;
}

void StuffRepository::addRectangle (const juce::String& name, juce::Rectangle<int> rectangle)
{
    rectangles[name] = rectangle;
}

juce::XmlElement* StuffRepository::getXml (const juce::String& name) const { return findIn (xmls, name); }
// const_cast is needed because getDrawable is const while the maker adds to the maps. The maker
// runs at most once for each setInterfaceMaker.
void StuffRepository::makeInterface() const
{
    // Moved out first: the maker's own lookups find nothing to make.
    if (auto maker = std::exchange (interfaceMaker, nullptr))
        maker (const_cast<StuffRepository&> (*this));
}

juce::Drawable* StuffRepository::getDrawable (const juce::String& name) const
{
    makeInterface();
    return findIn (drawables, name);
}

juce::LookAndFeel* StuffRepository::getLookAndFeel (const juce::String& name)
{
    makeInterface();
    return findIn (lookAndFeels, name);
}

void StuffRepository::setInterfaceMaker (std::function<void (StuffRepository&)> maker)
{
    // Setting a maker after one has already run arms it again for the next getDrawable or
    // getLookAndFeel.
    interfaceMaker = std::move (maker);
}

const juce::Point<int>* StuffRepository::getPoint (const juce::String& name) const
{
    const auto found = points.find (name);
    // The pointer refers into a std::map node, which later inserts do not move. Re-adding the same
    // name writes into the same node, so the pointer then shows the new value.
    return found != points.end() ? &found->second : nullptr;
}

const juce::Rectangle<int>* StuffRepository::getRectangle (const juce::String& name) const
{
    const auto found = rectangles.find (name);
    return found != rectangles.end() ? &found->second : nullptr;
}

juce::Image* StuffRepository::getImage (const juce::String& name) const
{
    const auto key = withPrefixUnlessRooted (name, "/images/");

    if (auto* image = findIn (images, key))
        return image;

    // When no decoded image exists, the key's encoded bytes are tried, and they are decoded on
    // this first request.
    const auto encoded = encodedImages.find (key);

    if (encoded == encodedImages.end())
        return nullptr;

    // The stream reads the block in place, so the entry may be erased only after decoding has
    // finished.
    juce::MemoryInputStream stream (encoded->second.bytes, false);
    const auto image = encoded->second.png ? juce::PNGImageFormat().decodeImage (stream)
                                           : juce::JPEGImageFormat().decodeImage (stream);
    // The bytes go whether or not decoding worked, so an image that fails returns null now and on
    // every later call.
    encodedImages.erase (encoded);

    if (! image.isValid())
        return nullptr;

    // This slot is empty or null, since findIn found nothing under the key, so nothing needs
    // retiring.
    auto& slot = images[key];
    slot = std::make_unique<juce::Image> (image);
    return slot.get();
}

juce::Typeface::Ptr StuffRepository::getFont (const juce::String& name) const
{
    const auto found = typefaces.find (withPrefixUnlessRooted (name, "/fonts/"));
    return found != typefaces.end() ? found->second : nullptr;
}

juce::String StuffRepository::resourceNameForPath (const juce::String& path)
{
    // The last dot counts, so "fonts/a.b.bin" gives "/fonts/a.b", and "README" gives "/README".
    const int dot = path.lastIndexOfChar ('.');
    const auto stem = dot >= 0 ? path.substring (0, dot) : path;
    return withPrefixUnlessRooted (stem, "/");
}

void StuffRepository::loadArchive (juce::ZipFile& archive)
{
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        auto* entry = archive.getEntry (i);

        if (entry == nullptr)
            continue;

        const auto path = entry->filename;
        const auto fileName = path.fromLastOccurrenceOf ("/", false, false);

        // Folder entries end in "/". Hidden files are those whose last path segment starts with
        // ".".
        if (path.endsWith ("/") || fileName.startsWithChar ('.'))
            continue;

        // The entry's stream is owned here and closed after addResource returns.
        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (i));

        if (stream != nullptr)
            addResource (resourceNameForPath (path), path, *stream);
    }
}

void StuffRepository::loadArchive (const void* data, size_t size)
{
    // Null or empty data loads nothing.
    if (data == nullptr || size == 0)
        return;

    // The bytes are not copied, so they must stay alive only for this call, which is as long as
    // the ZipFile reads them.
    juce::MemoryInputStream bytes (data, size, false);
    juce::ZipFile archive (bytes);
    loadArchive (archive);
}

void StuffRepository::addResource (const juce::String& name, const juce::String& path, juce::InputStream& stream)
{
    // Matching uses the lower-cased path, so ".PNG" matches too. The first matching branch wins,
    // and an unmatched extension stores nothing.
    const auto lowerPath = path.toLowerCase();

    if (lowerPath.endsWith (".xml"))
    {
        // A document that fails to parse, or that nests deeper than maxXmlDepth, stores nothing.
        if (auto xml = solavin2::platform::parseXmlWithinDepth (stream.readEntireStreamAsString(), maxXmlDepth))
            addXml (name, std::move (xml));
    }
    else if (lowerPath.endsWith (".png"))
    {
        // JUCE's PNG reader cannot recover from libpng's errors (it crashes on
        // data that is not PNG), so only data with the PNG signature reaches it.
        juce::MemoryBlock bytes;
        stream.readIntoMemoryBlock (bytes);

        if (hasPngSignature (bytes))
            addEncodedImage (name, std::move (bytes), true);
    }
    else if (lowerPath.endsWith (".jpg") || lowerPath.endsWith (".jpeg"))
    {
        juce::MemoryBlock bytes;
        // JPEG data has no signature check here; decoding failures surface later in getImage.
        stream.readIntoMemoryBlock (bytes);
        addEncodedImage (name, std::move (bytes), false);
    }
    else if (lowerPath.startsWith ("fonts/") && lowerPath.endsWith (".bin"))
    {
        juce::Typeface::Ptr typeface (new juce::CustomTypeface (stream));

        // A stream that is not a serialised typeface reads as one without a name.
        if (typeface->getName().isNotEmpty())
            addTypeface (name, typeface);
    }
    else if (lowerPath.endsWith ("/points.txt") || lowerPath == "points.txt")
    {
        // The list's folder is the name up to and including its last "/". For example,
        // "/layout/points" gives "/layout/", so a line "knob: 10, 20" stores "/layout/knob".
        addPointList (name.upToLastOccurrenceOf ("/", true, false), stream);
    }
    else if (lowerPath.endsWith ("/rectangles.txt") || lowerPath == "rectangles.txt")
    {
        addRectangleList (name.upToLastOccurrenceOf ("/", true, false), stream);
    }
    else if (lowerPath.endsWith (".svg"))
    {
        // SVG data that does not parse gives null and stores nothing.
        if (auto drawable = juce::Drawable::createFromImageDataStream (stream))
            addDrawable (name, std::move (drawable));
    }
}

void StuffRepository::addPointList (const juce::String& folder, juce::InputStream& stream)
{
    while (! stream.isExhausted())
    {
        const auto line = contentOfLine (stream.readNextLine());

        if (line.isEmpty())
            continue;

        // "knob: 10, 20" gives x 10 and y 20. Without a ":", the whole line becomes the name and
        // both coordinates read 0, and non-numeric text also reads 0. A repeated name keeps the
        // last line's point.
        const auto values = line.fromFirstOccurrenceOf (":", false, false);
        const int x = values.upToFirstOccurrenceOf (",", false, false).trim().getIntValue();
        const int y = values.fromFirstOccurrenceOf (",", false, false).trim().getIntValue();
        addPoint (folder + line.upToFirstOccurrenceOf (":", false, false).trim(), { x, y });
    }
}

void StuffRepository::addRectangleList (const juce::String& folder, juce::InputStream& stream)
{
    while (! stream.isExhausted())
    {
        const auto line = contentOfLine (stream.readNextLine());

        if (line.isEmpty())
            continue;

        juce::StringArray values;
        // "area: 1, 2, 30, 40" gives x 1, y 2, width 30 and height 40. Missing values read as
        // empty text, and so as 0.
        values.addTokens (line.fromFirstOccurrenceOf (":", false, false), ",", {});

        auto valueAt = [&] (int i) { return values[i].trim().getIntValue(); };
        addRectangle (folder + line.upToFirstOccurrenceOf (":", false, false).trim(),
                      { valueAt (0), valueAt (1), valueAt (2), valueAt (3) });
    }
}
} // namespace kq
