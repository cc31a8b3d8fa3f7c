#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kq
{
// A store of named resources: XML documents, images, drawables,
// look-and-feels, typefaces, points and rectangles. Names begin with "/";
// archive entries are named by their path without extension
// ("images/about/logo-vst.png" is "/images/about/logo-vst").
// Used on the message thread only.
class StuffRepository
{
public:
    StuffRepository() = default;
    virtual ~StuffRepository();

    // The repository owns what it is given. An object replaced under the same
    // name stays alive until the repository goes, so that pointers handed out
    // earlier never dangle.
    void addXml (const juce::String& name, std::unique_ptr<juce::XmlElement> xml);
    void addImage (const juce::String& name, const juce::Image& image);
    void addDrawable (const juce::String& name, std::unique_ptr<juce::Drawable> drawable);
    void addLookAndFeel (const juce::String& name, std::unique_ptr<juce::LookAndFeel> lookAndFeel);
    void addTypeface (const juce::String& name, juce::Typeface::Ptr typeface);
    void addPoint (const juce::String& name, juce::Point<int> point);
    void addRectangle (const juce::String& name, juce::Rectangle<int> rectangle);

    // Null (or an empty pointer) for a name that is not stored.
    juce::XmlElement* getXml (const juce::String& name) const;
    juce::Drawable* getDrawable (const juce::String& name) const;
    juce::LookAndFeel* getLookAndFeel (const juce::String& name);
    const juce::Point<int>* getPoint (const juce::String& name) const;
    const juce::Rectangle<int>* getRectangle (const juce::String& name) const;

    // Makes the look-and-feel stored under the name JUCE's default (what every
    // component without one of its own draws with); false, and nothing
    // changed, when the name holds none. The repository hands JUCE its own
    // default back before its look-and-feels go. Only a repository that made
    // one the default touches JUCE's desktop when it goes: asking JUCE for its
    // default builds the desktop, which a process without windows (a plug-in
    // scan, a build step) must not pay for.
    bool makeDefaultLookAndFeel (const juce::String& name);

    // What builds the interface's drawables and look-and-feels (with
    // addDrawable and addLookAndFeel), run once, when the first of either is
    // asked for: a process whose instances never open an editor never builds
    // them, nor decodes the images they are drawn from. They are components
    // and their painters, so they are made on the thread that asks, the
    // message thread, not on a host's thread that creates an instance.
    void setInterfaceMaker (std::function<void (StuffRepository&)> maker);

    // A bare name is looked up under "/images/" ("bg-graph" finds "/images/bg-graph").
    // An archive's image is decoded when first asked for; one that does not
    // decode is then dropped.
    juce::Image* getImage (const juce::String& name) const;

    // A bare name is looked up under "/fonts/".
    juce::Typeface::Ptr getFont (const juce::String& name) const;

    // Reads every entry of an archive: folders and hidden files are skipped,
    // every other entry goes to addResource under its resource name.
    void loadArchive (juce::ZipFile& archive);

    // The same over archive bytes in memory, which are read in place.
    void loadArchive (const void* data, size_t size);

    // "/" + the path up to its last "." (the whole path when it has none).
    static juce::String resourceNameForPath (const juce::String& path);

    // The deepest nesting of the XML resources: the catalog's catalog, entry,
    // param and position. Deeper documents are not stored.
    static constexpr int maxXmlDepth = 4;

    // Decodes one entry by its path (xml, png, jpg/jpeg, fonts/*.bin,
    // points.txt, rectangles.txt, svg) and stores the result; an entry that
    // does not decode stores nothing. Images keep their encoded bytes until
    // getImage asks for them.
    virtual void addResource (const juce::String& name, const juce::String& path, juce::InputStream& stream);

private:
    void addPointList (const juce::String& folder, juce::InputStream& stream);
    void addRectangleList (const juce::String& folder, juce::InputStream& stream);
    void addEncodedImage (const juce::String& name, juce::MemoryBlock bytes, bool png);

    struct EncodedImage
    {
        juce::MemoryBlock bytes;
        bool png = true; // else JPEG
    };

    std::map<juce::String, std::unique_ptr<juce::XmlElement>> xmls;
    std::map<juce::String, juce::Point<int>> points;
    std::map<juce::String, juce::Rectangle<int>> rectangles;
    // getImage moves an image from encodedImages to images.
    mutable std::map<juce::String, EncodedImage> encodedImages;
    mutable std::map<juce::String, std::unique_ptr<juce::Image>> images;
    std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;
    std::map<juce::String, std::unique_ptr<juce::LookAndFeel>> lookAndFeels;
    std::map<juce::String, juce::Typeface::Ptr> typefaces;

    // Run by the first getDrawable or getLookAndFeel (getDrawable is const).
    void makeInterface() const;
    mutable std::function<void (StuffRepository&)> interfaceMaker;
    bool madeDefaultLookAndFeel = false;

    // Objects replaced under a name they had.
    std::vector<std::unique_ptr<juce::XmlElement>> replacedXmls;
    std::vector<std::unique_ptr<juce::Image>> replacedImages;
    std::vector<std::unique_ptr<juce::Drawable>> replacedDrawables;
    std::vector<std::unique_ptr<juce::LookAndFeel>> replacedLookAndFeels;

    JUCE_DECLARE_NON_COPYABLE (StuffRepository)
};
} // namespace kq
