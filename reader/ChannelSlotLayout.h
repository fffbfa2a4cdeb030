#pragma once

#include "analyzer/spectral/ErbBands.h"
#include "reader/MappedWord.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tonvo::reader
{

//==============================================================================
/*  The shared channel-slot block: the only channel between the Readers on the
    channel strips and the main plug-in on the master bus.

    The layout is a wire format. Readers and main plug-ins built apart must agree on
    every offset and width, so the structures below are checked field by field at
    compile time. Integers and floats are little-endian (the only byte order we build
    for); millisecond words are readings of tonvo::platform::MonotonicClock, 0 meaning
    "never". Reserved words are never read; a writer leaves them or writes 0 where the
    publication says so.

    Everything in here comes from other processes: no reader may trust a length, an
    index or a NUL terminator it finds in the block.
*/

//==============================================================================
/** The 32-byte head of the block. */
struct ChannelSlotHeader
{
    template <typename T> using MappedWord = tonvo::reader::MappedWord<T>;

    /** The one schema both sides accept. */
    static constexpr std::uint32_t schemaVersion = 18;

    MappedWord<std::uint32_t> wire_schema_version; ///< 18; 0 only in a block nobody stamped yet
    MappedWord<std::uint32_t> reserved004;
    MappedWord<std::uint32_t> capture_generation;  ///< raised by one by the main plug-in per capture; wraps
    MappedWord<std::uint32_t> reserved00C[5];
};

//==============================================================================
/** One per-frame record of the 34 ERB band levels of a slot's ring, with the identity
    of the take that wrote it. */
struct ErbRingRecord
{
    template <typename T> using MappedWord = tonvo::reader::MappedWord<T>;

    /** Number of ERB band levels per record. */
    static constexpr int bandCount = 34;

    MappedWord<std::uint32_t> record_seq;         ///< odd while the record is written, even when complete
    MappedWord<std::uint32_t> frame_index;        ///< the engine's accepted-frame count at this frame
    MappedWord<std::int64_t>  timeline_sample;    ///< host timeline position of the frame
    MappedWord<std::uint64_t> owner_id;           ///< writer's owner id
    MappedWord<std::uint64_t> capture_id;         ///< capture id of the writer's take (0 from Readers)
    MappedWord<std::uint32_t> capture_generation; ///< capture generation of the writer's take
    MappedWord<std::uint32_t> transport_epoch;    ///< writer's play-head epoch
    MappedWord<float>         erb_band_db[bandCount];
};

//==============================================================================
/** One Reader's slot: lease words, the sequence-locked summary, the double-buffered
    channel name and the ring of 256 ERB records. */
struct ChannelSlot
{
    template <typename T> using MappedWord = tonvo::reader::MappedWord<T>;

    /** Records in the ring; record n lives in entry n AND (ringCapacity - 1). */
    static constexpr int ringCapacity = 256;

    /** Bytes of a name field: at most 63 bytes of UTF-8 and a NUL. */
    static constexpr int nameBytes = 64;

    /** The writer_lock value of a release or a reap at work. */
    static constexpr std::uint64_t lockedForLease = ~std::uint64_t { 0 };

    // Lease words and the sequence lock.
    MappedWord<std::uint32_t> summary_seq;   ///< odd while a publication is written; only ever incremented
    MappedWord<std::uint32_t> reserved004;
    MappedWord<std::uint64_t> owner_id;      ///< 0 free, else the owning Reader's id (never all ones)
    MappedWord<std::uint64_t> heartbeat_ms;  ///< owner's last heartbeat; 0 none
    MappedWord<std::uint64_t> writer_lock;   ///< 0 free, the owner's id while publishing, all ones in a release or reap
    MappedWord<char>          channel_name[nameBytes];

    // The summary.
    MappedWord<float>         momentary_lufs;
    MappedWord<float>         integrated_lufs;
    MappedWord<float>         short_term_lufs;
    MappedWord<float>         sample_peak_db;
    MappedWord<float>         active_rms_db;
    MappedWord<float>         crest_factor_db;
    MappedWord<float>         band_fraction[7];
    MappedWord<float>         stereo_correlation;
    MappedWord<float>         stereo_width;
    MappedWord<std::uint32_t> clipping;
    MappedWord<std::uint32_t> summary_valid;
    MappedWord<std::uint32_t> publication_count;
    MappedWord<std::int32_t>  sample_rate;
    MappedWord<std::uint32_t> reserved0AC;
    MappedWord<std::uint64_t> validity_mask;
    MappedWord<std::uint32_t> analysis_generation;
    MappedWord<std::uint32_t> reserved0BC;
    MappedWord<std::int64_t>  take_start_sample;
    MappedWord<std::int64_t>  take_end_sample;
    MappedWord<float>         signal_fingerprint[16];
    MappedWord<float>         band_db[7];
    MappedWord<float>         transient_index_db;
    MappedWord<float>         attack_time_ms;
    MappedWord<float>         decay_time_ms;
    MappedWord<float>         pitch_hz;
    MappedWord<float>         pitch_confidence;
    MappedWord<float>         dynamic_range_variance;
    MappedWord<float>         thd_percent;
    MappedWord<float>         odd_even_ratio;
    MappedWord<float>         spectral_flatness;
    MappedWord<std::uint64_t> reserved150;
    MappedWord<float>         lra;
    MappedWord<float>         capture_seconds;
    MappedWord<std::uint64_t> last_publication_ms;
    MappedWord<char>          name_buffers[2][nameBytes];
    MappedWord<std::uint32_t> name_buffer_index; ///< only bit 0 counts: the current copy of name_buffers
    MappedWord<float>         resonance1_hz;
    MappedWord<float>         resonance1_db;
    MappedWord<float>         resonance2_hz;
    MappedWord<float>         resonance2_db;
    MappedWord<float>         resonance1_q;
    MappedWord<float>         resonance2_q;
    MappedWord<float>         wetness_tail_db;
    MappedWord<std::uint32_t> wetness_valid;
    MappedWord<float>         erb_band_db[ErbRingRecord::bandCount];
    MappedWord<std::uint32_t> erb_valid;
    MappedWord<float>         true_peak_db;
    MappedWord<std::uint32_t> true_peak_clip;
    MappedWord<float>         whole_rms_db;
    MappedWord<float>         short_term_level_range;
    MappedWord<float>         loudest_short_term_lufs;
    MappedWord<float>         quietest_short_term_lufs;
    MappedWord<float>         spectral_slope_db_per_oct;
    MappedWord<float>         sibilance_ratio;
    MappedWord<float>         noise_floor_db;
    MappedWord<float>         silence_ratio;
    MappedWord<float>         lr_imbalance_db;
    MappedWord<float>         mono_fold_loss_db;
    MappedWord<float>         dc_offset;
    MappedWord<float>         band_correlation[4];
    MappedWord<float>         pitch_stability_cents;
    MappedWord<float>         pitch_coverage;
    MappedWord<std::uint32_t> num_channels;
    MappedWord<std::uint32_t> spectral_frames;
    MappedWord<std::uint32_t> reserved2EC;
    MappedWord<std::uint64_t> sample_count;
    MappedWord<float>         duration_sec;
    MappedWord<std::uint32_t> low_confidence;
    MappedWord<std::uint64_t> capture_id;
    MappedWord<std::uint32_t> transport_epoch;
    MappedWord<std::uint32_t> reserved30C;

    // The ring.
    MappedWord<std::uint64_t> ring_write_index; ///< records ever written into the ring
    ErbRingRecord             ring[ringCapacity];

    // The summary's tail.
    MappedWord<std::uint32_t> confidence_reason_mask;
    MappedWord<std::uint32_t> attack_usable_count;
    MappedWord<std::uint32_t> attack_floor_limited_count;
    MappedWord<float>         last_attack_time_ms;
    MappedWord<float>         last_decay_time_ms;
    MappedWord<float>         transient_level_db;
};

//==============================================================================
/** The whole block: the header and 32 channel slots. Slot i is shown as chip i + 1. */
struct ChannelSlotBlock
{
    /** Number of slots. */
    static constexpr int slotCount = 32;

    ChannelSlotHeader header;
    ChannelSlot       slots[slotCount];
};

//==============================================================================
static_assert (std::is_standard_layout_v<ChannelSlotBlock> && std::is_trivially_copyable_v<ChannelSlotBlock>);
static_assert (sizeof (ChannelSlotHeader) == 32);
static_assert (sizeof (ErbRingRecord) == 176);
static_assert (sizeof (ChannelSlot) == 45872);
static_assert (sizeof (ChannelSlotBlock) == 1467936);
static_assert (sizeof (ChannelSlotBlock) == 32 + 32 * 45872);

static_assert (offsetof (ChannelSlotHeader, wire_schema_version) == 0);
static_assert (offsetof (ChannelSlotHeader, capture_generation) == 8);
static_assert (offsetof (ChannelSlotBlock, slots) == 32);

static_assert (offsetof (ErbRingRecord, record_seq) == 0);
static_assert (offsetof (ErbRingRecord, frame_index) == 4);
static_assert (offsetof (ErbRingRecord, timeline_sample) == 8);
static_assert (offsetof (ErbRingRecord, owner_id) == 16);
static_assert (offsetof (ErbRingRecord, capture_id) == 24);
static_assert (offsetof (ErbRingRecord, capture_generation) == 32);
static_assert (offsetof (ErbRingRecord, transport_epoch) == 36);
static_assert (offsetof (ErbRingRecord, erb_band_db) == 40);

// A record carries the engine's ERB bands one to one: changing their number changes the wire.
static_assert (ErbRingRecord::bandCount == tonvo::analyzer::ErbBands::numBands);

static_assert (offsetof (ChannelSlot, summary_seq) == 0x000);
static_assert (offsetof (ChannelSlot, owner_id) == 0x008);
static_assert (offsetof (ChannelSlot, heartbeat_ms) == 0x010);
static_assert (offsetof (ChannelSlot, writer_lock) == 0x018);
static_assert (offsetof (ChannelSlot, channel_name) == 0x020);
static_assert (offsetof (ChannelSlot, momentary_lufs) == 0x060);
static_assert (offsetof (ChannelSlot, integrated_lufs) == 0x064);
static_assert (offsetof (ChannelSlot, short_term_lufs) == 0x068);
static_assert (offsetof (ChannelSlot, sample_peak_db) == 0x06C);
static_assert (offsetof (ChannelSlot, active_rms_db) == 0x070);
static_assert (offsetof (ChannelSlot, crest_factor_db) == 0x074);
static_assert (offsetof (ChannelSlot, band_fraction) == 0x078);
static_assert (offsetof (ChannelSlot, stereo_correlation) == 0x094);
static_assert (offsetof (ChannelSlot, stereo_width) == 0x098);
static_assert (offsetof (ChannelSlot, clipping) == 0x09C);
static_assert (offsetof (ChannelSlot, summary_valid) == 0x0A0);
static_assert (offsetof (ChannelSlot, publication_count) == 0x0A4);
static_assert (offsetof (ChannelSlot, sample_rate) == 0x0A8);
static_assert (offsetof (ChannelSlot, validity_mask) == 0x0B0);
static_assert (offsetof (ChannelSlot, analysis_generation) == 0x0B8);
static_assert (offsetof (ChannelSlot, reserved0BC) == 0x0BC);
static_assert (offsetof (ChannelSlot, take_start_sample) == 0x0C0);
static_assert (offsetof (ChannelSlot, take_end_sample) == 0x0C8);
static_assert (offsetof (ChannelSlot, signal_fingerprint) == 0x0D0);
static_assert (offsetof (ChannelSlot, band_db) == 0x110);
static_assert (offsetof (ChannelSlot, transient_index_db) == 0x12C);
static_assert (offsetof (ChannelSlot, attack_time_ms) == 0x130);
static_assert (offsetof (ChannelSlot, decay_time_ms) == 0x134);
static_assert (offsetof (ChannelSlot, pitch_hz) == 0x138);
static_assert (offsetof (ChannelSlot, pitch_confidence) == 0x13C);
static_assert (offsetof (ChannelSlot, dynamic_range_variance) == 0x140);
static_assert (offsetof (ChannelSlot, thd_percent) == 0x144);
static_assert (offsetof (ChannelSlot, odd_even_ratio) == 0x148);
static_assert (offsetof (ChannelSlot, spectral_flatness) == 0x14C);
static_assert (offsetof (ChannelSlot, reserved150) == 0x150);
static_assert (offsetof (ChannelSlot, lra) == 0x158);
static_assert (offsetof (ChannelSlot, capture_seconds) == 0x15C);
static_assert (offsetof (ChannelSlot, last_publication_ms) == 0x160);
static_assert (offsetof (ChannelSlot, name_buffers) == 0x168);
static_assert (offsetof (ChannelSlot, name_buffers[1]) == 0x1A8);
static_assert (offsetof (ChannelSlot, name_buffer_index) == 0x1E8);
static_assert (offsetof (ChannelSlot, resonance1_hz) == 0x1EC);
static_assert (offsetof (ChannelSlot, resonance1_db) == 0x1F0);
static_assert (offsetof (ChannelSlot, resonance2_hz) == 0x1F4);
static_assert (offsetof (ChannelSlot, resonance2_db) == 0x1F8);
static_assert (offsetof (ChannelSlot, resonance1_q) == 0x1FC);
static_assert (offsetof (ChannelSlot, resonance2_q) == 0x200);
static_assert (offsetof (ChannelSlot, wetness_tail_db) == 0x204);
static_assert (offsetof (ChannelSlot, wetness_valid) == 0x208);
static_assert (offsetof (ChannelSlot, erb_band_db) == 0x20C);
static_assert (offsetof (ChannelSlot, erb_valid) == 0x294);
static_assert (offsetof (ChannelSlot, true_peak_db) == 0x298);
static_assert (offsetof (ChannelSlot, true_peak_clip) == 0x29C);
static_assert (offsetof (ChannelSlot, whole_rms_db) == 0x2A0);
static_assert (offsetof (ChannelSlot, short_term_level_range) == 0x2A4);
static_assert (offsetof (ChannelSlot, loudest_short_term_lufs) == 0x2A8);
static_assert (offsetof (ChannelSlot, quietest_short_term_lufs) == 0x2AC);
static_assert (offsetof (ChannelSlot, spectral_slope_db_per_oct) == 0x2B0);
static_assert (offsetof (ChannelSlot, sibilance_ratio) == 0x2B4);
static_assert (offsetof (ChannelSlot, noise_floor_db) == 0x2B8);
static_assert (offsetof (ChannelSlot, silence_ratio) == 0x2BC);
static_assert (offsetof (ChannelSlot, lr_imbalance_db) == 0x2C0);
static_assert (offsetof (ChannelSlot, mono_fold_loss_db) == 0x2C4);
static_assert (offsetof (ChannelSlot, dc_offset) == 0x2C8);
static_assert (offsetof (ChannelSlot, band_correlation) == 0x2CC);
static_assert (offsetof (ChannelSlot, pitch_stability_cents) == 0x2DC);
static_assert (offsetof (ChannelSlot, pitch_coverage) == 0x2E0);
static_assert (offsetof (ChannelSlot, num_channels) == 0x2E4);
static_assert (offsetof (ChannelSlot, spectral_frames) == 0x2E8);
static_assert (offsetof (ChannelSlot, sample_count) == 0x2F0);
static_assert (offsetof (ChannelSlot, duration_sec) == 0x2F8);
static_assert (offsetof (ChannelSlot, low_confidence) == 0x2FC);
static_assert (offsetof (ChannelSlot, capture_id) == 0x300);
static_assert (offsetof (ChannelSlot, transport_epoch) == 0x308);
static_assert (offsetof (ChannelSlot, ring_write_index) == 0x310);
static_assert (offsetof (ChannelSlot, ring) == 0x318);
static_assert (offsetof (ChannelSlot, confidence_reason_mask) == 0xB318);
static_assert (offsetof (ChannelSlot, attack_usable_count) == 0xB31C);
static_assert (offsetof (ChannelSlot, attack_floor_limited_count) == 0xB320);
static_assert (offsetof (ChannelSlot, last_attack_time_ms) == 0xB324);
static_assert (offsetof (ChannelSlot, last_decay_time_ms) == 0xB328);
static_assert (offsetof (ChannelSlot, transient_level_db) == 0xB32C);

} // namespace tonvo::reader
