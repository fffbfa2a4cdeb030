#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** One chain a request must carry: a traced metric of one source. */
struct ExpectedChain
{
    std::string source; ///< source key: "master" or "chip:" + chip number
    std::string metric; ///< traced metric key
};

/** What an evidence request declares it must carry, for the chain agreement check.

    The request builder fills it: it declares every source key the request speaks
    about, and each declared source is expected to carry all eight traced metrics.
*/
struct ChainContract
{
    std::int32_t generation = 0;              ///< capture generation when the request was built (carried, not checked)
    std::vector<ExpectedChain> expected;      ///< expected chains in declaration order
    std::vector<std::string> declaredSources; ///< source keys, each once
    std::string route;                        ///< the request's route name; empty when none was declared

    /** Expects the eight traced metrics of a source, in their order, and lists the source
        as declared (once); an empty key adds nothing. */
    void expectTracedMetrics (const std::string& sourceKey);

    /** Declares a source once and expects its traced metrics; an empty key or one already
        declared adds nothing. */
    void declareSource (const std::string& sourceKey);

    /** True when the source key is among the declared sources. */
    bool isDeclared (const std::string& sourceKey) const;
};

/** One refusal of the request: the chain it names and why it is absent. */
struct ChainRefusal
{
    std::string source; ///< source key of the refused measurement
    std::string metric; ///< metric key of the refused measurement
    std::string reason; ///< the refusal's reason text
};

} // namespace tonvo::evidence
