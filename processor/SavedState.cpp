#include "processor/SavedState.h"

#include "platform/NumberText.h"
#include "platform/xml/OutsideXml.h"
#include "processor/SavedStateKeys.h"
#include "processor/SourceLibrary.h"
#include "processor/state/SessionState.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tonvo::processor
{

namespace
{
    namespace keys = state;

    constexpr int numStems = SourceLibrary::numStems;
    constexpr int numReferences = SourceLibrary::numReferences;

    juce::String numbered (const char* key, int index)                        { return key + juce::String (index); }
    juce::String metricName (const char* prefix, const char* suffix, int index) { return prefix + juce::String (suffix) + juce::String (index); }

    //==============================================================================
    /** The restored element's attributes by name. JUCE keeps them in a list searched
        from the front for every lookup, so a state padded with thousands of attributes
        would cost a walk of them for each of the few thousand names read here. Taking the
        front attribute and removing it is constant time, so the list is emptied into a
        table once, and every name read here is one lookup in it. The first of two
        attributes of one name wins, as JUCE's lookup has it. */
    class StateAttributes
    {
    public:
        explicit StateAttributes (juce::XmlElement& element)
        {
            // Counting the attributes walks the list too, so the loop ends at the
            // empty name that an element without attributes gives.
            for (;;)
            {
                const auto name = element.getAttributeName (0);

                if (name.isEmpty())
                    break;

                values.emplace (name.toStdString(), element.getAttributeValue (0));
                element.removeAttribute (name);
            }
        }

        bool has (const juce::String& name) const   { return values.find (name.toStdString()) != values.end(); }

        juce::String get (const juce::String& name, const juce::String& fallback = {}) const
        {
            const auto found = values.find (name.toStdString());
            return found != values.end() ? found->second : fallback;
        }

    private:
        std::unordered_map<std::string, juce::String> values;
    };

    //==============================================================================
    // Writing

    /** The entries joined with the separator; a separator inside an entry is written as
        its printable symbol, so the entry comes back whole. */
    juce::String joinEntries (const juce::StringArray& entries)
    {
        juce::String joined;

        for (int i = 0; i < entries.size(); ++i)
        {
            if (i > 0)
                joined += juce::String::charToString (keys::listSeparator);

            joined += entries[i].replaceCharacter (keys::listSeparator, keys::separatorStandIn);
        }

        return joined;
    }

    /** The framework's double form; a value that is not finite (which that form cannot
        write) is saved as the value restore gives an absent attribute. */
    void setReal (juce::XmlElement& xml, const juce::String& name, double value, double absentValue)
    {
        xml.setAttribute (name, std::isfinite (value) ? value : absentValue);
    }

    void writeMetrics (juce::XmlElement& xml, const char* prefix, int index, AudioAnalysis analysis)
    {
        for (const auto& key : keys::stateMetricKeys)
        {
            const auto name = metricName (prefix, key.suffix, index);

            switch (key.format)
            {
                case keys::MetricFormat::real:
                    setReal (xml, name, (double) key.field (analysis), (double) key.absentValue);
                    break;
                case keys::MetricFormat::count:
                    xml.setAttribute (name, (int) std::min (analysis.spectralFrames, (std::uint32_t) std::numeric_limits<int>::max()));
                    break;
                case keys::MetricFormat::mask:
                    xml.setAttribute (name, juce::String ((juce::uint64) analysis.validityMask));
                    break;
            }
        }
    }

    void writeSession (const SessionRecord& session, juce::XmlElement& xml)
    {
        xml.setAttribute (keys::genre, session.genreAndSkill.genre);
        xml.setAttribute (keys::skillLevel, session.genreAndSkill.skillLevel);
        xml.setAttribute (keys::sessionId, session.sessionId);
        xml.setAttribute (keys::chatHistory, joinEntries (session.conversation.chatHistory));
        xml.setAttribute (keys::dismissedAdvice, joinEntries (session.conversation.dismissedAdvice));

        for (int i = 0; i < std::min (session.baselineStems.size(), numStems); ++i)
            if (session.baselineStems[i].isNotEmpty())
                xml.setAttribute (numbered (keys::baselineStem, i), session.baselineStems[i]);

        if (session.baselineFullMix.isNotEmpty())
            xml.setAttribute (keys::baselineFullMix, session.baselineFullMix);

        if (session.baselineMaster.isNotEmpty())
            xml.setAttribute (keys::baselineMaster, session.baselineMaster);

        for (int i = 0; i < numStems; ++i)
            if (session.stemTypeOverrides[(size_t) i].isNotEmpty())
                xml.setAttribute (numbered (keys::stemTypeOverride, i), session.stemTypeOverrides[(size_t) i]);
    }

    void writeSlots (const SourceLibrary& sources, juce::XmlElement& xml)
    {
        const auto references = sources.getReferenceSlots();
        const auto stems = sources.getStemSlots();

        for (int k = 0; k < numReferences; ++k)
        {
            const auto& reference = references[(size_t) k];

            if (reference.filePath.isEmpty())
                continue;

            xml.setAttribute (numbered (keys::refPath, k), reference.filePath);
            xml.setAttribute (numbered (keys::refNote, k), reference.note);

            if (reference.analysed)
            {
                setReal (xml, numbered (keys::refBpm, k), (double) reference.bpm, 0.0);
                xml.setAttribute (numbered (keys::refKey, k), reference.keyName);
                writeMetrics (xml, keys::refMetricPrefix, k, reference.analysis);
            }
        }

        for (int i = 0; i < numStems; ++i)
        {
            const auto& stem = stems[(size_t) i];

            if (stem.filePath.isEmpty())
                continue;

            xml.setAttribute (numbered (keys::stemPath, i), stem.filePath);
            xml.setAttribute (numbered (keys::stemName, i), stem.displayName);
            xml.setAttribute (numbered (keys::stemLoaded, i), stem.loaded ? 1 : 0);
            setReal (xml, numbered (keys::stemSampleRate, i), stem.sampleRate, 44100.0);
            xml.setAttribute (numbered (keys::stemAnalysed, i), stem.analysed ? 1 : 0);

            if (stem.analysed)
                writeMetrics (xml, keys::stemMetricPrefix, i, stem.analysis);
        }
    }

    //==============================================================================
    // Reading. Values follow the framework's own reading rules (text that is not a
    // number reads as 0), but nothing a damaged state holds may become a value its
    // field cannot take.

    bool isBlank (juce::juce_wchar c) noexcept   { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

    juce::String::CharPointerType skipBlanks (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (isBlank (*p))
            ++p;

        return p;
    }

    /** A flag: its first non-blank character is 1, t, T, y or Y. */
    bool readFlag (const StateAttributes& xml, const juce::String& name)
    {
        const auto first = *skipBlanks (xml.get (name));
        return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
    }

    /** The leading decimal integer (blanks, an optional minus, the digits up to the first
        other character; 0 without digits), saturated instead of wrapped. */
    std::int64_t readInteger (const StateAttributes& xml, const juce::String& name)
    {
        auto p = skipBlanks (xml.get (name));
        const bool negative = *p == '-';

        if (negative)
            ++p;

        std::uint64_t magnitude = 0;
        constexpr std::uint64_t limit = (std::uint64_t) std::numeric_limits<std::int64_t>::max();

        for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        {
            const auto digit = (std::uint64_t) (c - '0');
            magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
        }

        return negative ? -(std::int64_t) magnitude : (std::int64_t) magnitude;
    }

    /** The number at the start of the text (after blanks), as the framework reads
        numbers, with 0 for text that is not one; the absent value when the attribute
        is missing or the number is not a finite double. Parsed here because the
        framework's own parser overflows on the exponents a damaged state can hold. */
    double readNumber (const StateAttributes& xml, const juce::String& name, double absentValue)
    {
        if (! xml.has (name))
            return absentValue;

        const auto text = xml.get (name).toStdString();
        const auto isDigit = [&text] (std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };

        std::size_t start = 0;

        while (start < text.size() && isBlank ((juce::juce_wchar) (unsigned char) text[start]))
            ++start;

        auto end = start + ((start < text.size() && (text[start] == '-' || text[start] == '+')) ? 1 : 0);
        const auto mantissa = end;

        while (isDigit (end))
            ++end;

        if (end < text.size() && text[end] == '.')
            for (++end; isDigit (end); ++end) {}

        if (end == mantissa || (end == mantissa + 1 && text[mantissa] == '.'))
            return 0.0;

        if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
        {
            auto exponent = end + 1 + ((end + 1 < text.size() && (text[end + 1] == '-' || text[end + 1] == '+')) ? 1 : 0);

            if (isDigit (exponent))
            {
                while (isDigit (exponent))
                    ++exponent;

                end = exponent;
            }
        }

        const auto value = platform::NumberText::parseDouble (std::string_view (text).substr (start, end - start));
        return value && std::isfinite (*value) ? *value : absentValue;
    }

    float readFloat (const StateAttributes& xml, const juce::String& name, float absentValue)
    {
        constexpr double largest = std::numeric_limits<float>::max();
        return (float) juce::jlimit (-largest, largest, readNumber (xml, name, (double) absentValue));
    }

    void readMetrics (const StateAttributes& xml, const char* prefix, int index, AudioAnalysis& analysis)
    {
        for (const auto& key : keys::stateMetricKeys)
        {
            const auto name = metricName (prefix, key.suffix, index);

            switch (key.format)
            {
                case keys::MetricFormat::real:
                    key.field (analysis) = readFloat (xml, name, key.absentValue);
                    break;
                case keys::MetricFormat::count:
                    analysis.spectralFrames = (std::uint32_t) juce::jlimit ((std::int64_t) 0, (std::int64_t) std::numeric_limits<std::int32_t>::max(),
                                                                            readInteger (xml, name));
                    break;
                case keys::MetricFormat::mask:
                    analysis.validityMask = (std::uint64_t) std::max ((std::int64_t) 0, readInteger (xml, name)) & keys::knownValidityBits;
                    break;
            }
        }
    }

    juce::StringArray splitEntries (const juce::String& joined)
    {
        juce::StringArray entries;

        if (joined.isEmpty())
            return entries;

        auto start = joined.getCharPointer();

        for (auto p = start;; ++p)
        {
            if (*p == 0 || *p == keys::listSeparator)
            {
                entries.add (juce::String (start, p));

                if (*p == 0)
                    break;

                start = p + 1;
            }
        }

        return entries;
    }

    /** A session id as this processor makes them: 32 lower-case hexadecimal digits. */
    bool isSessionId (const juce::String& text)
    {
        return text.length() == 32 && text.containsOnly ("0123456789abcdef");
    }

    SessionRecord readSession (const StateAttributes& xml)
    {
        SessionRecord session;
        session.genreAndSkill.genre = xml.get (keys::genre, "Unknown");
        session.genreAndSkill.skillLevel = xml.get (keys::skillLevel, "Beginner");

        const auto id = xml.get (keys::sessionId);
        session.sessionId = isSessionId (id) ? id : SessionState::newSessionId();

        session.conversation.chatHistory = splitEntries (xml.get (keys::chatHistory));
        session.conversation.dismissedAdvice = splitEntries (xml.get (keys::dismissedAdvice));

        for (int i = 0; i < numStems; ++i)
            session.baselineStems.add (xml.get (numbered (keys::baselineStem, i)));

        session.baselineFullMix = xml.get (keys::baselineFullMix);
        session.baselineMaster = xml.get (keys::baselineMaster);

        for (int i = 0; i < numStems; ++i)
            session.stemTypeOverrides[(size_t) i] = xml.get (numbered (keys::stemTypeOverride, i));

        return session;
    }

    std::array<SavedReference, numReferences> readReferences (const StateAttributes& xml)
    {
        std::array<SavedReference, numReferences> saved;

        for (int k = 0; k < numReferences; ++k)
        {
            auto& reference = saved[(size_t) k];
            reference.path = xml.get (numbered (keys::refPath, k));
            reference.note = xml.get (numbered (keys::refNote, k));
            reference.hasResults = xml.has (numbered (keys::refBpm, k));

            if (reference.hasResults)
            {
                reference.bpm = readFloat (xml, numbered (keys::refBpm, k), 0.0f);
                reference.keyName = xml.get (numbered (keys::refKey, k));
            }
        }

        return saved;
    }

    std::array<SavedStem, numStems> readStems (const StateAttributes& xml)
    {
        std::array<SavedStem, numStems> saved;

        for (int i = 0; i < numStems; ++i)
        {
            auto& stem = saved[(size_t) i];
            stem.path = xml.get (numbered (keys::stemPath, i));
            stem.displayName = xml.get (numbered (keys::stemName, i));
            stem.sampleRate = readNumber (xml, numbered (keys::stemSampleRate, i), 44100.0);
            stem.hasAnalysis = xml.has (metricName (keys::stemMetricPrefix, keys::stateMetricKeys[0].suffix, i));
            stem.analysed = readFlag (xml, numbered (keys::stemAnalysed, i));
        }

        return saved;
    }
}

//==============================================================================
void SavedState::write (SessionState& session, const SourceLibrary& sources, juce::MemoryBlock& destination)
{
    juce::XmlElement xml (keys::rootTag);
    writeSession (session.recordForSaving(), xml);
    writeSlots (sources, xml);

    destination.reset();
    juce::AudioProcessor::copyXmlToBinary (xml, destination);
}

ReloadJob SavedState::restore (SessionState& session, SourceLibrary& sources, const void* data, int sizeInBytes)
{
    // A block with more attributes than the writer ever appends (1958) is refused
    // before it is parsed, however its values are quoted.
    const auto xml = readFramedXml (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (keys::rootTag))
    {
        session.ensureSessionId();
        return {};
    }

    const StateAttributes element (*xml);
    session.restore (readSession (element));

    ReloadJob reload;
    reload.references = sources.restoreReferences (readReferences (element), [&element] (int k, AudioAnalysis& analysis)
                                                   { readMetrics (element, keys::refMetricPrefix, k, analysis); });
    reload.stems = sources.restoreStems (readStems (element), [&element] (int i, AudioAnalysis& analysis)
                                         { readMetrics (element, keys::stemMetricPrefix, i, analysis); });
    return reload;
}

std::unique_ptr<juce::XmlElement> SavedState::readFramedXml (const void* data, int sizeInBytes)
{
    return platform::OutsideXml::parseFramed (data, sizeInBytes, platform::OutsideXml::savedState);
}

} // namespace tonvo::processor
