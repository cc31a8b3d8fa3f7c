/*
 * Covers the binary state block and Core's state save and load. A block holds the magic "VC2!", a
 * little-endian 32-bit length, the XML as one line of UTF-8 without a declaration, and then a zero
 * byte. The reader is tested against damaged lengths, truncated characters and extreme nesting on
 * a small thread stack. Core is tested through CoreFixture for document shape, byte-exact
 * host-state round trips, the preference for loading the master, refused documents that leave
 * everything unchanged, wouldApply agreeing with restoreFromXml, and partial loads that skip
 * unreadable values. stateAwayFromDefaults builds a host state that a round trip can distinguish
 * from a fresh instance, and textOf gives the single-line form that tests compare as strings.
 */
#include "tests/model/CoreFixture.h"
#include "model/SharedRes.h"
#include "model/XmlBlock.h"

namespace
{
juce::MemoryBlock blockOf (const juce::XmlElement& document)
{
    juce::MemoryBlock block;
    kq::writeXmlBlock (document, block);
    return block;
}

juce::MemoryBlock blockOf (const Core& core, int mode)
{
    // Serializes the Core's state in the given mode, so two states can be compared byte for byte.
    return blockOf (*core.getState (mode));
}

juce::String textOf (const juce::XmlElement& element)
{
    // Single line without the XML declaration, the same shape the block carries.
    return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A host state in which every stored value of every section differs from its
// default, every one within the range the engine plays.
std::unique_ptr<juce::XmlElement> stateAwayFromDefaults()
{
    // Uses a separate Core, so the fixture's Core stays untouched until a test loads the result.
    Core scratch;
    const auto& preset = scratch.getPreset();

    for (int slot = 0; slot < Preset::numSlots; ++slot)
    {
        for (int i = 0; i < preset.getNumParameters (slot); ++i)
        {
            const auto name = preset.getParameterNameAt (slot, i);

            switch (preset.getParameterType (name, slot))
            {
                case kq::Parameter::engineBool:
                    scratch.setParameterBoolValue (name, slot, ! preset.getParameterBoolValue (name, slot));
                    break;
                case kq::Parameter::engineDiscrete:
                    scratch.setParameterNormalValue (name, slot, 1.0f); // the last position
                    break;
                // The order matters: the free value is written before sync is flipped, and the
                // synced position is written after it.
                case kq::Parameter::engineSyncable:
                    scratch.setParameterNormalValue (name, slot, 0.123f); // the free value
                    scratch.setParameterSynced (name, slot, ! preset.isParameterSynced (name, slot));
                    scratch.setParameterUserValue (name, slot, 1.0f); // the synced position
                    break;
                default:
                    scratch.setParameterNormalValue (name, slot, 0.123f);
                    break;
            }
        }
    }

    // Slot 5 is TA_ROOM, so the state also moves the active algorithm away from the hall.
    scratch.setReverbSlot (5);
    auto document = scratch.getState (Core::hostStateMode);
    // Quotes and angle brackets in the name check that attribute escaping survives the round trip.
    document->setAttribute ("_statename", "Big \"room\" <1>");
    document->setAttribute ("_stateid", "42");
    return document;
}

juce::String masterText (const Core& core)
{
    // Slot 0 is the master, so this renders only the master section's XML.
    return textOf (*core.getPreset().getEffect (0)->createXml());
}
} // namespace

TEST (XmlBlock, ByteLayout)
{
    juce::XmlElement document ("preset");
    document.setAttribute ("version", "1");
    // The UTF-8 umlaut and the newline are written as character references, which keeps the
    // document on one line.
    document.setAttribute ("name", juce::CharPointer_UTF8 ("H\xc3\xa4ll\nTwo"));

    const auto block = blockOf (document);
    const juce::String text ("<preset version=\"1\" name=\"H&#228;ll&#10;Two\"/>");
    // n counts UTF-8 bytes of the escaped text. The block adds 4 magic bytes and 4 length bytes
    // before it, plus two more after it.
    const auto n = text.getNumBytesAsUTF8();
    ASSERT_EQ (block.getSize(), n + 10);

    auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field holds n alone, without the zero byte after the text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) n);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes + 8, (int) n), text) << "one line, no declaration";
    EXPECT_EQ (bytes[8 + n], 0);

    auto read = kq::readXmlBlock (block.getData(), block.getSize());
    ASSERT_NE (read, nullptr);
    // false keeps attribute order significant, so the attributes come back in the order they were
    // written.
    EXPECT_TRUE (read->isEquivalentTo (&document, false));
}

TEST (XmlBlock, ReaderRefusesBrokenBlocksAndReadsWhatIsThere)
{
    juce::XmlElement document ("preset");
    document.setAttribute ("version", "1");
    const auto good = blockOf (document);

    // Copies the good block and overwrites one byte, leaving the original intact.
    auto withByte = [&good] (size_t offset, juce::uint8 value)
    {
        juce::MemoryBlock copy (good);
        static_cast<juce::uint8*> (copy.getData())[offset] = value;
        return copy;
    };

    EXPECT_EQ (kq::readXmlBlock (withByte (0, 'X').getData(), good.getSize()), nullptr) << "magic";
    // Eight bytes hold the header but no XML, and three bytes do not even hold the magic.
    EXPECT_EQ (kq::readXmlBlock (good.getData(), 8), nullptr) << "header only";
    EXPECT_EQ (kq::readXmlBlock (good.getData(), 3), nullptr);
    EXPECT_EQ (kq::readXmlBlock (nullptr, 100), nullptr);

    juce::MemoryBlock zeroLength (good);
    // The second 32-bit word is the length field at byte offset 4.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    EXPECT_EQ (kq::readXmlBlock (zeroLength.getData(), zeroLength.getSize()), nullptr) << "length 0";

    juce::MemoryBlock longLength (good);
    // swapIfBigEndian keeps the field little-endian on any host. Here the length claims far more
    // bytes than the block holds.
    static_cast<juce::uint32*> (longLength.getData())[1] = juce::ByteOrder::swapIfBigEndian ((juce::uint32) 0x7fffff00);
    auto read = kq::readXmlBlock (longLength.getData(), longLength.getSize());
    ASSERT_NE (read, nullptr) << "a length beyond the block reads the bytes present";
    EXPECT_TRUE (read->hasTagName ("preset"));

    // All bits set reads the same in either byte order, and it is also taken as "read what is
    // there".
    static_cast<juce::uint32*> (longLength.getData())[1] = 0xffffffffu;
    EXPECT_NE (kq::readXmlBlock (longLength.getData(), longLength.getSize()), nullptr);

    // A character cut short at the end of the data is refused, not read past.
    const char cut[] = { 'V', 'C', '2', '!', 9, 0, 0, 0, '<', 'a', ' ', 'b', '=', '"', (char) 0xe2, (char) 0x82 };
    // The length of 9 claims one more byte than the eight present, and the data ends inside a
    // multi-byte UTF-8 character.
    EXPECT_EQ (kq::readXmlBlock (cut, sizeof (cut)), nullptr);
}

// A state nested far deeper than preset XML can be would overflow the stack of
// the host's loading thread in JUCE's recursive parser: it is refused first,
// also on a thread with a small stack, and the instance keeps its state.
TEST (XmlBlock, DeeplyNestedStatesAreRefusedOnASmallStack)
{
    // 200000 open effect tags that are never closed, far deeper than any preset.
    const auto deep = "<preset version=\"1\" reverb=\"TA_ROOM\">" + juce::String::repeatedString ("<effect>", 200000);
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) deep.getNumBytesAsUTF8());
    block.append (&length, 4);
    block.append (deep.toRawUTF8(), deep.getNumBytesAsUTF8());

    struct Reader : juce::Thread
    {
        // A 256 KiB stack makes deep recursion fail fast, so the refusal has to come before the
        // parse.
        explicit Reader (const juce::MemoryBlock& b) : juce::Thread ("host loader", 256 * 1024), bytes (b) {}
        void run() override { refused = kq::readXmlBlock (bytes.getData(), bytes.getSize()) == nullptr; }
        const juce::MemoryBlock& bytes;
        std::atomic<bool> refused { false };
    } reader (block);

    ASSERT_TRUE (reader.startThread());
    // Waits up to 20 s, so a hung or very slow reader fails the test instead of blocking it.
    ASSERT_TRUE (reader.waitForThreadToExit (20000));
    EXPECT_TRUE (reader.refused);

    // The nesting preset XML has is read.
    juce::String deepest (R"(<preset version="1" reverb="TA_ROOM"><effect id="TA_ROOM"><parameters><parameter name="time" user_value="3"/></parameters></effect></preset>)");
    juce::MemoryBlock fine;
    fine.append ("VC2!", 4);
    const auto fineLength = juce::ByteOrder::swapIfBigEndian ((juce::uint32) deepest.getNumBytesAsUTF8());
    fine.append (&fineLength, 4);
    fine.append (deepest.toRawUTF8(), deepest.getNumBytesAsUTF8());
    EXPECT_NE (kq::readXmlBlock (fine.getData(), fine.getSize()), nullptr);
}

using PresetXml = CoreFixture;

TEST_F (PresetXml, DocumentShape)
{
    auto stored = core->getState (Core::storedPresetMode);
    auto host = core->getState (Core::hostStateMode);

    EXPECT_TRUE (textOf (*stored).startsWith ("<preset version=\"1\" reverb=\"TA_HALL\"><effect id=\"TA_MASTER\" power=\"1\"><parameters>"));
    // Host mode adds _statename and _stateid after reverb, both empty on a fresh Core, while
    // stored mode writes neither.
    EXPECT_TRUE (textOf (*host).startsWith ("<preset version=\"1\" reverb=\"TA_HALL\" _statename=\"\" _stateid=\"\"><effect"));

    // One effect per slot, written in slot order.
    ASSERT_EQ (stored->getNumChildElements(), 10);
    int parameters = 0;

    for (int slot = 0; slot < Preset::numSlots; ++slot)
    {
        auto* effect = stored->getChildElement (slot);
        EXPECT_EQ (effect->getStringAttribute ("id"), Preset::getEffectIdOfSlot (slot));
        EXPECT_EQ (effect->getStringAttribute ("power"), "1");
        parameters += effect->getChildByName ("parameters")->getNumChildElements();
    }

    EXPECT_EQ (parameters, 138) << "constant and volatile parameters are left out";
}

TEST_F (PresetXml, HostStateRoundTripsByteForByte)
{
    auto document = stateAwayFromDefaults();
    const auto expected = blockOf (*document);

    ASSERT_TRUE (core->setState (Core::hostStateMode, *document));
    // The written bytes match the source, including the escaped name and the room slot.
    EXPECT_EQ (blockOf (*core, Core::hostStateMode), expected);
    EXPECT_EQ (core->getStateName(), "Big \"room\" <1>");
    EXPECT_EQ (core->getReverbSlot(), room);

    // Through the block, into an instance of its own.
    Core other;
    auto read = kq::readXmlBlock (expected.getData(), expected.getSize());
    ASSERT_NE (read, nullptr);
    ASSERT_TRUE (other.setState (Core::hostStateMode, *read));
    EXPECT_EQ (blockOf (other, Core::hostStateMode), expected);
    // The state must differ from a fresh Core, or the round trip would prove nothing.
    EXPECT_NE (blockOf (other, Core::hostStateMode), blockOf (Core(), Core::hostStateMode));
}

TEST_F (PresetXml, StoredPresetsLeaveTheMasterAloneUnlessPreferred)
{
    auto document = stateAwayFromDefaults();
    // The preferences come from a shared singleton, so the setting outlives the Core and is set
    // explicitly in each phase.
    auto* preferences = SharedRes::getInstanceWithoutCreating()->getPreferencesManager();
    const auto masterBefore = masterText (*core);
    const auto storedMaster = textOf (*document->getChildElement (0));
    // The stored master must differ from the current one, or leaving it alone could not be seen.
    ASSERT_NE (masterBefore, storedMaster);

    preferences->setLoadMasterParametersWithPreset (false);
    ASSERT_TRUE (core->setState (Core::storedPresetMode, *document));
    EXPECT_EQ (masterText (*core), masterBefore);
    // The non-master sections still load exactly as stored.
    EXPECT_EQ (textOf (*core->getPreset().getEffect (hall)->createXml()), textOf (*document->getChildElement (hall)));
    EXPECT_EQ (core->getStateName(), "") << "stored presets carry no state name";

    preferences->setLoadMasterParametersWithPreset (true);
    ASSERT_TRUE (core->setState (Core::storedPresetMode, *document));
    EXPECT_EQ (masterText (*core), storedMaster);

    core = std::make_unique<Core>();
    // Fetched again after the Core is replaced instead of reusing the earlier pointer.
    preferences = SharedRes::getInstanceWithoutCreating()->getPreferencesManager();
    preferences->setLoadMasterParametersWithPreset (false);
    ASSERT_TRUE (core->setState (Core::hostStateMode, *document));
    EXPECT_EQ (masterText (*core), storedMaster) << "host state always loads the master";
}

TEST_F (PresetXml, RefusedDocumentsChangeNothing)
{
    // An undoable change gives the undo history and the listener something to lose if a refused
    // load touched them.
    core->undoableSetParameterUserValue ("time", hall, 3.0f);
    const auto before = blockOf (*core, Core::hostStateMode);
    listener.take();

    // A wrong version, a missing version, a wrong root tag, a root with nothing in it, and an
    // unknown algorithm with unknown or unnamed sections.
    for (auto* text : { R"(<preset version="2" reverb="TA_ROOM"><effect id="TA_HALL"/></preset>)",
                        R"(<preset reverb="TA_ROOM"><effect id="TA_HALL"/></preset>)",
                        R"(<presets version="1" reverb="TA_ROOM"><effect id="TA_HALL"/></presets>)",
                        // Nothing this version can apply.
                        R"(<preset version="1"/>)",
                        R"(<preset version="1" reverb="TA_FUTURE"><effect id="TA_FUTURE"/><effect/></preset>)" })
    {
        EXPECT_FALSE (core->setState (Core::hostStateMode, *juce::parseXML (juce::String (text)))) << text;
        EXPECT_EQ (blockOf (*core, Core::hostStateMode), before) << text;
    }

    // The undo entry from before survives every refusal, and no listener message is sent.
    EXPECT_TRUE (core->canUndo());
    EXPECT_EQ (listener.take(), juce::StringArray());
}

// Hosts ask whether a state would load before they hand it over; the answer
// is found without reading the values, and must be the load's own.
TEST_F (PresetXml, TheAcceptanceCheckAgreesWithTheLoad)
{
    struct Case
    {
        const char* text;
        bool includeMaster;
    };

    // Probes the edges: no sections, an unknown algorithm with a known section, a master-only
    // document with and without the master, tags and attribute names in other cases, a lowercase
    // id, an uppercase root and version 2.
    const Case cases[] = {
        { R"(<preset version="1" reverb="TA_ROOM"/>)", true },
        { R"(<preset version="1" reverb="TA_FUTURE"><effect id="TA_HALL"/></preset>)", true },
        { R"(<preset version="1" reverb="TA_FUTURE"><effect id="TA_MASTER"/></preset>)", true },
        { R"(<preset version="1" reverb="TA_FUTURE"><effect id="TA_MASTER"/></preset>)", false },
        { R"(<preset version="1" reverb="TA_FUTURE"><effect id="TA_FUTURE"/><EFFECT id="TA_GATE"/></preset>)", false },
        { R"(<preset version="1" reverb="TA_FUTURE"><section id="TA_HALL"/><effect ID="TA_HALL"/></preset>)", true },
        { R"(<preset version="1"><effect id="ta_hall"/></preset>)", true },
        { R"(<PRESET version="1" reverb="TA_HALL"/>)", true },
        { R"(<preset version="2" reverb="TA_ROOM"/>)", true },
    };

    // Confirms that the master slot's tag is TA_MASTER, so the master-only cases really hold only
    // the master.
    ASSERT_STREQ (solavin2::effectsections::ofSlot (solavin2::effectsections::masterSlot)->tag, "TA_MASTER");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto document = juce::parseXML (juce::String (c.text));
        // A fresh Core for each case, because restoreFromXml applies what it accepts and would
        // otherwise leave changes behind for the next case.
        core = std::make_unique<Core>();
        const bool accepted = core->getPreset().wouldApply (*document, c.includeMaster);
        EXPECT_EQ (core->getPreset().restoreFromXml (*document, c.includeMaster).applied, accepted);
    }

    // The loop replaced the Core without a listener, so a fresh one with the fixture's listener is
    // put back.
    core = std::make_unique<Core>();
    core->addActionListener (&listener);
}

// A session saved with a value that cannot be read (a value that is no
// number, written by an earlier build; one beyond the float range), or by a
// newer version (a section or a parameter this one lacks, an algorithm it
// does not know) still opens with everything else in it.
TEST_F (PresetXml, ALoadTakesEveryValueThatReadsAndPassesOverTheRest)
{
    Core source;
    source.setParameterUserValue ("time", room, 3.5f);
    source.setParameterUserValue ("time", hall, 7.0f);
    source.setReverbSlot (room);
    const auto saved = textOf (*source.getState (Core::hostStateMode));
    // These exact substrings must exist, or the replacements below would change nothing.
    ASSERT_TRUE (saved.contains (R"(name="size" user_value="50")"));
    ASSERT_TRUE (saved.contains (R"(name="threshold" user_value="-10")"));

    struct Case
    {
        const char* name;
        juce::String text;
        int skipped;
        bool roomPlays;
    };

    const auto replaced = [&] (const char* from, const char* to)
    {
        // Only the first match is replaced, so each case breaks a single value or inserts a single
        // unknown item.
        const auto text = saved.replaceFirstOccurrenceOf (from, to);
        EXPECT_NE (text, saved) << from;
        return text;
    };

    // Every case skips exactly one item. Only the unknown algorithm leaves the hall playing
    // instead of the room.
    const Case cases[] = {
        { "nan", replaced (R"(name="size" user_value="50")", R"(name="size" user_value="nan")"), 1, true },
        { "-inf", replaced (R"(name="threshold" user_value="-10")", R"(name="threshold" user_value="-inf")"), 1, true },
        { "beyond float", replaced (R"(name="threshold" user_value="-10")", R"(name="threshold" user_value="1e99")"), 1, true },
        { "no value", replaced (R"(name="threshold" user_value="-10")", R"(name="threshold")"), 1, true },
        { "no name", replaced (R"(name="threshold" user_value="-10")", R"(user_value="-10")"), 1, true },
        { "newer section", replaced (R"(<effect id="TA_GATE")", R"(<effect id="TA_FUTURE" power="1"><parameters><parameter name="x" user_value="1"/></parameters></effect><effect id="TA_GATE")"), 1, true },
        { "newer parameter", replaced (R"(<parameter name="threshold")", R"(<parameter name="future" user_value="1"/><parameter name="threshold")"), 1, true },
        { "newer algorithm", replaced (R"(reverb="TA_ROOM")", R"(reverb="TA_FUTURE")"), 1, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        core = std::make_unique<Core>();
        core->addActionListener (&listener);
        // An undoable edit before the load, so canUndo afterwards shows whether the load cleared
        // the history.
        core->undoableSetParameterUserValue ("threshold", gate, -20.0f);
        listener.take();

        // Preset is called directly to read the skip count, and then Core loads the same text to
        // check undo, messages and the result.
        const auto result = core->getPreset().restoreFromXml (*juce::parseXML (c.text), true);
        EXPECT_TRUE (result.applied);
        EXPECT_EQ (result.numSkipped, c.skipped);
        EXPECT_EQ (core->getReverbSlot(), c.roomPlays ? room : hall);
        EXPECT_FLOAT_EQ (core->getPreset().getParameterUserValue ("time", room), 3.5f);

        // Core reports it as the load it is. Everything but what could not be
        // read came in (that went back to its default, which the source had).
        ASSERT_TRUE (core->setState (Core::hostStateMode, *juce::parseXML (c.text)));
        // A load clears undo history, as the false from canUndo after the earlier undoable edit
        // shows.
        EXPECT_FALSE (core->canUndo());
        EXPECT_TRUE (listener.take().contains ("cs"));
        // The skipped value returns to its default, which equals the saved value because the
        // source never changed it, so only the reverb can differ.
        EXPECT_EQ (textOf (*core->getState (Core::hostStateMode)),
                   c.roomPlays ? saved : saved.replace (R"(reverb="TA_ROOM")", R"(reverb="TA_HALL")"));
        core->removeActionListener (&listener);
    }

    core = std::make_unique<Core>();
    core->addActionListener (&listener);
}

TEST_F (PresetXml, LoadRules)
{
    core->setParameterUserValue ("time", hall, 5.0f);
    core->setParameterUserValue ("threshold", gate, -20.0f);

    // No sections: only the algorithm changes.
    ASSERT_TRUE (core->setState (Core::hostStateMode, *juce::parseXML (R"(<preset version="1" reverb="TA_ROOM"/>)")));
    EXPECT_EQ (core->getReverbSlot(), room);
    EXPECT_FLOAT_EQ (core->getPreset().getParameterUserValue ("time", hall), 5.0f);

    // A section without parameters returns to its defaults; sections left out keep theirs.
    ASSERT_TRUE (core->setState (Core::hostStateMode, *juce::parseXML (R"(<preset version="1" reverb="TA_HALL"><effect id="TA_HALL" power="0"/></preset>)")));
    EXPECT_FLOAT_EQ (core->getPreset().getParameterUserValue ("time", hall), 2.0f);
    EXPECT_FLOAT_EQ (core->getPreset().getParameterUserValue ("threshold", gate), -20.0f);
    // A power attribute of 0 is read but does not switch the section off.
    EXPECT_TRUE (core->getPreset().getEffect (hall)->power) << "power is read, never applied";

    // A section tag as the reverb is taken, and per-algorithm tables answer unassigned for it.
    ASSERT_TRUE (core->setState (Core::hostStateMode, *juce::parseXML (R"(<preset version="1" reverb="TA_GATE"/>)")));
    // TA_GATE is the tag of slot 1, a section that is not a reverb, and the load accepts it as the
    // reverb slot.
    EXPECT_EQ (core->getReverbSlot(), gate);
    auto* preferences = SharedRes::getInstanceWithoutCreating()->getPreferencesManager();

    // Smart-fader tables are per algorithm, so every fader is unassigned for a slot that has none.
    for (int fader = 0; fader < preferences->getNumSmartFaders(); ++fader)
        EXPECT_TRUE (preferences->isSmartFaderUnassigned (core->getReverbSlot(), fader));

    // Names the section lacks are passed over.
    ASSERT_TRUE (core->setState (Core::hostStateMode, *juce::parseXML (R"(<preset version="1" reverb="TA_HALL">
        <effect id="TA_HALL"><parameters><parameter name="future" user_value="1"/><parameter name="size" user_value="80"/></parameters></effect></preset>)")));
    // The unknown name is skipped, and the value after it is still applied.
    EXPECT_FLOAT_EQ (core->getPreset().getParameterUserValue ("size", hall), 80.0f);
}

TEST_F (PresetXml, LoadingTheSameHostStateTwice)
{
    auto document = juce::parseXML (R"(<preset version="1" reverb="TA_HALL" _statename="Cathedral" _stateid="7"/>)");
    core->setParameterUserValue ("time", hall, 5.0f);
    // The dirty flag is cleared first, so the check below shows whether loading sets it.
    core->setDirty (false);
    listener.take();

    ASSERT_TRUE (core->setState (Core::hostStateMode, *document));
    ASSERT_TRUE (core->setState (Core::hostStateMode, *document));
    // The first load posts cn, ci and cs, and the repeat adds only cs.
    EXPECT_EQ (listener.take(), juce::StringArray ({ "cn", "ci", "cs", "cs" }));
    EXPECT_EQ (core->getStateId(), "7");
    EXPECT_FALSE (core->isDirty()) << "loading leaves the modified flag to the browser";

    // Mode 1 never reads the state's name.
    ASSERT_TRUE (core->setState (Core::storedPresetMode, *juce::parseXML (R"(<preset version="1" reverb="TA_HALL" _statename="Other"/>)")));
    EXPECT_EQ (core->getStateName(), "Cathedral");
}
