// The chain-trace file "chain_reader.tsv" as the main plug-in's chain check reads it.
#include "platform/trace/ChainReaderFormat.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using tonvo::platform::parseChainReaderTsv;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    std::int32_t malformed = 0;
    std::uint64_t dropped = 0;
    const auto records = parseChainReaderTsv (std::string_view (reinterpret_cast<const char*> (data), size),
                                              &malformed, &dropped);

    // Touch every text field the way the check prints them.
    std::size_t total = 0;

    for (const auto& record : records)
        total += record.sourceText().size() + record.metricText().size();

    return total == static_cast<std::size_t> (-1) ? 1 : 0;
}
