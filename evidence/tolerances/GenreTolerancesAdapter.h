#pragma once

#include "evidence/tolerances/GenreToleranceStore.h"
#include "evidence/tolerances/ToleranceProvider.h"

#include <map>
#include <string>

namespace tonvo::evidence
{

//==============================================================================
/** The tolerance provider of the evidence path, answering from the process-wide
    GenreToleranceStore. Every call resolves anew (a reload shows up in the next
    answer); the only state is the two fixed maps filled by initialise().

    Called on the message thread only. Texts are converted between UTF-8 bytes and the
    framework's strings here, at the border.
*/
class GenreTolerancesAdapter : public IToleranceProvider
{
public:
    /** An adapter over the process-wide store; call initialise() before anything else. */
    GenreTolerancesAdapter();

    /** An adapter over a store of the caller's (the store must outlive it). */
    explicit GenreTolerancesAdapter (GenreToleranceStore& store);

    /** Fills the character policies and display decimals; call once after construction. */
    void initialise();

    /** Inserts a key's character policy or replaces it. */
    void setCharacterPolicy (const std::string& key, CharacterPolicy policy);

    ToleranceAnswer tolerance (const ToleranceQuery& query) const override;
    CharacterPolicy characterPolicy (const ToleranceQuery& query) const override;
    std::int32_t decimals (const ToleranceQuery& query) const override;
    GenreConventions genreConventions (const std::string& genre, const std::string& stemType) const override;
    ProductionConventions productionConventions (const std::string& genre, const std::string& stemType) const override;
    MixingRules mixingRules (const std::string& genre) const override;
    std::string canonicalStemType (const std::string& channelName) const override;

private:
    GenreToleranceStore* store;
    std::map<std::string, CharacterPolicy> policies;
    std::map<std::string, std::int32_t> decimalsByKey;
};

} // namespace tonvo::evidence
