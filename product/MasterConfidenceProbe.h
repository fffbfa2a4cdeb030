#pragma once

#include "analyzer/MeasurementRecords.h"

#include <cstdint>
#include <string>

namespace tonvo::product
{

//==============================================================================
/**
    The master-confidence probe "d1_master_confidence.tsv": one tab-separated line per
    evidence ingest with the master record exactly as the data source read it (or a
    TORN line when it could not read one), so that what the confidence fields carry
    on their way into the box can be checked in a real session.

    Written only while the environment variable "TONVO_D1_PROBE" is exactly "1" (read
    at each call), into the application-data folder; where no such folder can be
    found the probe is skipped. A probe never fails the ingest: a file that cannot be
    written is skipped silently.
*/
struct MasterConfidenceProbe
{
    /** The line of a master record read at utcMs (milliseconds since 1970 UTC). */
    static std::string captureLine (std::int64_t utcMs, const analyzer::RealtimeSnapshot& master);

    /** The line of a master read that failed at utcMs. */
    static std::string tornLine (std::int64_t utcMs);

    /** When switched on: appends the line (with the header first when the file does not
        exist yet), creating the folder when missing. */
    static void append (const std::string& line);

    /** The current time as the probe writes it. */
    static std::int64_t nowUtcMs();
};

} // namespace tonvo::product
