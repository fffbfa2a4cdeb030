/*
 * Serialises a box payload as JSON by appending straight to one string, with no document tree in
 * between. writeBoxPayloadJson opens the top object and hands the same string down to the source,
 * event and calibration writers, so the order of the calls is the order of the text. Members
 * supplies braces, keys and commas, appendArray the brackets, and the append helpers the values.
 * Nothing tracks the nesting: a nested object has to be closed before its parent takes the next
 * key.
 */
#include "evidence/payload/BoxPayloadJson.h"

#include "platform/NumberText.h"
#include "platform/Utf8Text.h"

#include <charconv>
#include <cmath>
#include <type_traits>

namespace tonvo::evidence
{

using analyzer::BuildupContributor;
using analyzer::BuildupEvent;
using analyzer::MaskingEvent;

namespace
{
    using platform::NumberText;

    /** Rough bytes per source object (50 scalar members of about 330 bytes, 5 vectors)
        and per event, so that a full box is written without regrowing the text. */
    constexpr std::size_t bytesPerSource = 19000;
    // Used only to size the reserve call; an event that needs more costs a reallocation, not lost
    // text.
    constexpr std::size_t bytesPerEvent = 600;

    template <typename Int>
    void appendInteger (std::string& out, Int value)
    {
        // Keeps floating-point values out: std::to_chars would accept them too, but in its
        // shortest form instead of the 17 digits that appendReal writes.
        static_assert (std::is_integral_v<Int>);
        // The longest 64-bit values, -9223372036854775808 and 18446744073709551615, take 20
        // characters each, so the conversion cannot run out of room and its error code needs no
        // check.
        char buffer[24];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
        // to_chars writes no terminating zero, so the end has to come from result.ptr.
        out.append (buffer, result.ptr);
    }

    void appendReal (std::string& out, double value)
    {
        // A NaN or an infinity still yields a value, so the key already written is not left
        // without one.
        if (std::isfinite (value))
            out += NumberText::g17 (value);
        else
            out += "null";
    }

    void appendBool (std::string& out, bool value) { out += value ? "true" : "false"; }

    /** Texts reach the advice service: they must be well-formed UTF-8 before escaping. */
    void appendText (std::string& out, std::string_view text)
    {
        // The quotes are added here because jsonEscapeLower returns the escaped content only.
        out += '"';

        // The escaper copies bytes from 0x80 up unchanged, so a malformed sequence has to be
        // repaired before it gets there. Text that is already valid skips the repaired copy.
        if (platform::Utf8Text::isValid (text))
            out += jsonEscapeLower (text);
        else
            out += jsonEscapeLower (platform::Utf8Text::sanitised (text));

        out += '"';
    }

    /** Writes `"key":` with a comma before every member but the first of its object. */
    class Members
    {
    public:
        // The opening brace is written at construction, so an object nested in another must be
        // constructed right after its parent's key. There is no destructor to write the closing
        // brace; close() has to be called once, after the last member.
        explicit Members (std::string& stream) : out (stream) { out += '{'; }

        // Returns the stream so that the caller can append the value, exactly one, before asking
        // for the next key. The name is copied without escaping and must therefore hold no quote,
        // backslash or control character. After "a":1, key ("b") appends ,"b": to the text.
        std::string& key (std::string_view name)
        {
            if (! first)
                out += ',';

            first = false;
            out += '"';
            out += name;
            out += "\":";
            return out;
        }

        // Writes the brace and nothing else, so an object without members becomes {}. A key
        // requested afterwards would land outside the object.
        void close() { out += '}'; }

        void integer (std::string_view name, long long value)             { appendInteger (key (name), value); }
        // Kept apart from integer() so that values above 9223372036854775807 are not turned
        // negative on the way through long long.
        void unsignedInteger (std::string_view name, unsigned long long value) { appendInteger (key (name), value); }
        // A float argument is widened exactly, which shows in the digits: 0.1f comes out as
        // 0.10000000149011612.
        void real (std::string_view name, double value)                   { appendReal (key (name), value); }
        void boolean (std::string_view name, bool value)                  { appendBool (key (name), value); }
        void text (std::string_view name, std::string_view value)         { appendText (key (name), value); }

    private:
        // Nested objects hold a reference to the same string, which must outlive them all.
        std::string& out;
        // Each object has its own flag, so the members of a nested object do not disturb the
        // commas of its parent.
        bool first = true;
    };

    // The write callback receives the stream and one item and must append exactly one JSON value;
    // the brackets and commas are added here. An empty range gives [].
    template <typename Range, typename Write>
    void appendArray (std::string& out, const Range& items, Write&& write)
    {
        out += '[';
        bool first = true;

        for (const auto& item : items)
        {
            if (! first)
                out += ',';

            first = false;
            write (out, item);
        }

        out += ']';
    }

    void appendTexts (std::string& out, const std::vector<std::string>& texts)
    {
        appendArray (out, texts, [] (std::string& o, const std::string& t) { appendText (o, t); });
    }

    void appendFloats (std::string& out, const auto& values)
    {
        // An element that is not finite becomes null in its own place, so the positions of the
        // elements after it do not shift.
        appendArray (out, values, [] (std::string& o, float v) { appendReal (o, (double) v); });
    }

    /** A calibration object: floats "%.17g", the integer fields as integers. */
    template <typename Params>
    void appendCalibration (std::string& out, const Params& params)
    {
        Members m (out);
        params.forEachSerialisedField ([&] (const char* name, const auto& value)
        {
            // The lambda receives a const reference, for which is_integral is false; decay removes
            // it, and without that the integer fields would be written as reals. The test runs at
            // compile time for each field type.
            if constexpr (std::is_integral_v<std::decay_t<decltype (value)>>)
                m.integer (name, value);
            else
                m.real (name, (double) value);
        });
        m.close();
    }

    void appendScalar (std::string& out, int index, const PayloadScalarField& field)
    {
        // The name, type, kind and producer bit come from the catalogue by index, the measured
        // state from the field. The caller must pair them correctly, since nothing here compares
        // the two.
        const auto& info = scalarFieldInfo (index);
        Members m (out);
        m.boolean ("present", field.present);
        m.text ("type", fieldTypeName (info.type));
        m.text ("kind", fieldKindName (info.kind));

        // The value's own type tag decides which of its members is read, not the catalogue type
        // written above. Whatever is neither f32 nor f64 is written as an integer.
        if (field.value.type == FieldType::f32 || field.value.type == FieldType::f64)
            m.real ("value", field.value.real);
        else
            m.integer ("value", field.value.integer);

        m.boolean ("has_producer_validity", field.hasProducerValidity);
        m.boolean ("producer_valid", field.producerValid);
        m.text ("producer_validity_bit", validityBitName (info.producerBit));
        m.text ("basis", basisWireName (field.basis));
        m.text ("tier", tierName (field.tier));
        m.text ("provenance", provenanceWireName (field.provenance));
        m.boolean ("transport_can_carry", field.transportCanCarry);

        // Both gate members are left out when there is no gate, so a reader can tell a missing
        // gate from one that was not passed.
        if (field.hasConsumerGate)
        {
            m.text ("consumer_gate_bit", validityBitName (field.consumerGateBit));
            m.boolean ("consumer_gate_passed", field.consumerGatePassed);
        }

        // Written only when true; a missing member means that the value was not narrowed.
        if (field.narrowedToFloat)
            m.boolean ("narrowed_to_float", true);

        m.close();
    }

    void appendSource (std::string& out, const PayloadSource& source)
    {
        Members m (out);
        m.text ("side", source.side);
        m.boolean ("present", source.present);
        m.text ("display_name", source.displayName);
        m.boolean ("is_master", source.isMaster);
        m.integer ("chip_number", source.chipNumber);
        m.integer ("ref_number", source.refNumber);
        m.integer ("wire_schema_version", source.wireSchemaVersion);
        m.boolean ("slot_active", source.slotActive);
        m.boolean ("lease_fresh", source.leaseFresh);
        m.boolean ("audio_fresh", source.audioFresh);

        // The stream's default formatting, as %g: six significant digits.
        if (std::isfinite (source.ageMs))
            m.key ("age_ms") += NumberText::general (source.ageMs);
        else
            m.key ("age_ms") += "null";

        m.integer ("attack_usable_count", source.attackUsableCount);
        m.integer ("attack_floor_limited_count", source.attackFloorLimitedCount);
        m.text ("unmeasured_reason", source.unmeasuredReason);
        m.text ("attack_provenance", source.attackProvenance);
        m.boolean ("ready_for_evidence", source.readyForEvidence);
        m.text ("readiness_blocker", source.readinessBlocker);
        // The returned stream is not needed here: the key is already in out, and the next call
        // appends its object directly behind it.
        m.key ("ownership");
        writePayloadOwnershipJson (out, source);
        m.unsignedInteger ("validity_mask", source.validityMask);
        m.text ("confidence_note_derived", source.confidenceNoteDerived);
        appendTexts (m.key ("confidence_reasons"), source.confidenceReasons);

        // Keyed by catalogue position: an entry left at its defaults still names its field.
        Members scalars (m.key ("scalars"));

        // The catalogue count bounds the loop, not the size of source.scalars, which must
        // therefore hold at least scalarFieldCount entries.
        for (int i = 0; i < scalarFieldCount; ++i)
            appendScalar (scalars.key (scalarFieldInfo (i).name), i, source.scalars[(std::size_t) i]);

        // Closes before m takes its next key; otherwise "vectors" would end up inside the scalars
        // object.
        scalars.close();

        // writePayloadVectorJson appends whole members; the object's commas go between them.
        auto& vectors = m.key ("vectors");
        vectors += '{';

        for (int i = 0; i < vectorFieldCount; ++i)
        {
            if (i > 0)
                vectors += ',';

            writePayloadVectorJson (vectors, source.vectors[(std::size_t) i]);
        }

        vectors += '}';
        m.close();
    }
}

//==============================================================================
std::string formatFloat17g (float value)
{
    // Follows the same rule as appendReal, but returns the text instead of appending it.
    return std::isfinite (value) ? NumberText::g17 (value) : std::string ("null");
}

std::string jsonEscapeLower (std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";

    std::string out;
    // Eight spare bytes cover a few escapes; a text with more of them just makes the string grow.
    out.reserve (text.size() + 8);

    for (const char c : text)
    {
        // Plain char may be signed. Without the cast, bytes from 0x80 up could be negative, pass
        // the test for values below 32 and be escaped instead of copied.
        const auto byte = (unsigned char) c;

        switch (c)
        {
            case '\t': out += "\\t";  break;
            case '\n': out += "\\n";  break;
            case '\r': out += "\\r";  break;
            case '"':  out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default:
                if (byte < 32)
                {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 15];
                }
                else
                {
                    out += c;
                }
        }
    }

    return out;
}

// Appends only the object, so the caller must have written its key first; writePayloadVectorJson,
// in contrast, writes its own key.
void writePayloadOwnershipJson (std::string& stream, const PayloadSource& source)
{
    Members m (stream);
    // The cast to 32 bits comes before the widening, so an id of -1 is written as 4294967295 and
    // not as 18446744073709551615.
    m.unsignedInteger ("analysis_run_id", (std::uint32_t) source.analysisRunId);
    m.boolean ("has_analysis_run", source.hasAnalysisRun);
    m.text ("source_id", source.sourceId);
    m.unsignedInteger ("source_capture_id", source.sourceCaptureId);
    m.boolean ("has_source_capture", source.hasSourceCapture);
    m.integer ("source_kind", source.sourceKind);
    m.integer ("transport_start_sample", source.transportStartSample);
    m.integer ("transport_end_sample", source.transportEndSample);
    m.close();
}

void writePayloadVectorJson (std::string& stream, const PayloadVectorField& vector)
{
    // The vector's own index selects the catalogue entry and with it the key, so the position in
    // the source's list does not matter here. Two vectors with the same index would produce a
    // duplicate key.
    const auto& info = vectorFieldInfo (vector.index);
    stream += '"';
    stream += info.name;
    stream += "\":";

    Members m (stream);
    m.integer ("arity", vector.arity);
    m.boolean ("present", vector.present);
    m.boolean ("has_producer_validity", vector.hasProducerValidity);
    m.boolean ("producer_valid", vector.producerValid);
    m.boolean ("data_asserted", vector.dataAsserted);
    m.boolean ("canonical_surface", info.canonicalSurface);
    m.text ("basis", basisWireName (vector.basis));
    m.text ("provenance", provenanceWireName (vector.provenance));
    // The values are written whatever the flags above say; a reader has to check "present" before
    // using them.
    appendFloats (m.key ("values"), vector.values);
    m.close();
}

void writeMaskingEventJson (std::string& stream, const MaskingEvent& e)
{
    Members m (stream);
    m.integer ("masker_slot", e.maskerSlot);
    m.integer ("target_slot", e.targetSlot);
    m.real ("band_start_hz", e.bandStartHz);
    m.real ("band_end_hz", e.bandEndHz);
    m.real ("target_excitation_db", e.targetExcitationDb);
    m.real ("masking_threshold_db", e.maskingThresholdDb);
    m.real ("audibility_margin_db", e.audibilityMarginDb);
    m.real ("target_active_fraction", e.targetActiveFraction);
    m.real ("masked_fraction", e.maskedFraction);
    m.real ("required_reduction_db", e.requiredReductionDb);
    m.real ("unfixable_fraction", e.unfixableFraction);
    m.boolean ("single_source_fix_possible", e.singleSourceFixPossible);
    m.integer ("state", e.state);
    m.integer ("severity", e.severity);
    m.real ("confidence", e.confidence);
    // The struct's present flag travels under the key "valid", here and in the buildup event.
    m.boolean ("valid", e.present);
    m.close();
}

void writeBuildupEventJson (std::string& stream, const BuildupEvent& e)
{
    Members m (stream);
    // The band edges are keyed "start_hz" and "end_hz" here, but "band_start_hz" and "band_end_hz"
    // in a masking event, although the struct members have the same names.
    m.real ("start_hz", e.bandStartHz);
    m.real ("end_hz", e.bandEndHz);
    m.real ("measured_level_db", e.measuredLevelDb);
    m.real ("genre_upper_db", e.genreUpperDb);
    m.real ("excess_db", e.excessDb);
    m.real ("active_fraction", e.activeFraction);
    m.real ("excess_fraction", e.excessFraction);
    m.real ("median_excess_db", e.medianExcessDb);
    m.real ("peak_excess_db", e.peakExcessDb);
    m.boolean ("broad_band", e.broadBand);
    m.boolean ("transient_dominated", e.transientDominated);
    m.real ("coexist_fraction", e.coexistFraction);
    m.integer ("state", e.state);
    m.real ("confidence", e.confidence);
    m.boolean ("valid", e.present);
    appendArray (m.key ("contributors"), e.contributors, [] (std::string& o, const BuildupContributor& c)
    {
        // Opens an object of its own on the same string for each contributor; appendArray puts the
        // commas between them.
        Members contributor (o);
        contributor.integer ("slot", c.slot);
        contributor.real ("contribution_fraction", c.share);
        contributor.real ("contribution_db", c.levelDb);
        contributor.real ("active_overlap", c.overlap);
        contributor.close();
    });
    m.close();
}

// Goes through appendSource like the sources of a whole box, so the text is the same as that
// source's element in the "sources" array.
std::string writePayloadSourceJson (const PayloadSource& source)
{
    std::string out;
    out.reserve (bytesPerSource);
    appendSource (out, source);
    return out;
}

std::string writeBoxPayloadJson (const BoxPayload& payload)
{
    std::string out;
    // Two sources and three events, for example, reserve 4096 + 38000 + 1800 = 43896 bytes.
    out.reserve (4096 + payload.sources.size() * bytesPerSource
                 + (payload.maskingEvents.size() + payload.buildupEvents.size()) * bytesPerEvent);

    Members top (out);
    top.text ("side", payload.side);
    top.integer ("payload_schema_version", payload.payloadSchemaVersion);
    top.unsignedInteger ("analysis_run_id", (std::uint32_t) payload.analysisRunId);
    top.boolean ("has_analysis_run", payload.hasAnalysisRun);
    top.unsignedInteger ("box_capture_id", payload.boxCaptureId);

    Members completeness (top.key ("completeness"));
    completeness.boolean ("complete", payload.complete);
    // These are the counts the payload declares, not the sizes of the containers written below, so
    // a disagreement between them stays visible in the text.
    completeness.integer ("source_count", payload.sourceCount);
    completeness.integer ("scalar_fields_per_source", payload.scalarFieldsPerSource);
    completeness.integer ("vector_fields_per_source", payload.vectorFieldsPerSource);
    completeness.integer ("masking_event_count", payload.maskingEventCount);
    completeness.integer ("buildup_event_count", payload.buildupEventCount);
    appendTexts (completeness.key ("box_warnings"), payload.boxWarnings);
    appendTexts (completeness.key ("seal_violations"), payload.sealViolations);
    // Has to come before top.key ("sources"), which writes into the same string.
    completeness.close();

    appendArray (top.key ("sources"), payload.sources, [] (std::string& o, const PayloadSource& s) { appendSource (o, s); });

    Members relationships (top.key ("relationships"));
    relationships.boolean ("masking_present", payload.maskingPresent);
    relationships.boolean ("buildup_present", payload.buildupPresent);
    relationships.unsignedInteger ("generation", (std::uint32_t) payload.generation);
    relationships.boolean ("has_generation", payload.hasGeneration);
    appendArray (relationships.key ("masking_events"), payload.maskingEvents,
                 [] (std::string& o, const MaskingEvent& e) { writeMaskingEventJson (o, e); });
    appendArray (relationships.key ("buildup_events"), payload.buildupEvents,
                 [] (std::string& o, const BuildupEvent& e) { writeBuildupEventJson (o, e); });
    appendCalibration (relationships.key ("masking_calibration"), payload.maskingCalibration);
    appendCalibration (relationships.key ("buildup_calibration"), payload.buildupCalibration);
    relationships.boolean ("buildup_genre_upper_present", payload.genreUpperPresent);
    // Written even when the flag before it is false, so the flag decides whether the values mean
    // anything.
    appendFloats (relationships.key ("buildup_genre_upper_db"), payload.genreUpperDb);
    relationships.close();

    top.close();
    return out;
}

} // namespace tonvo::evidence
