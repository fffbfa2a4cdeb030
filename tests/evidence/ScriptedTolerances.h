#pragma once

#include "evidence/tolerances/ToleranceProvider.h"
#include "evidence/verdicts/Vocabulary.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tonvo::test
{

//==============================================================================
/*  A tolerance provider whose answers the test writes down, and which writes down
    every question it is asked, one line each, in order:

        "tolerance <genre>/<stem type>/<key>"      "decimals <genre>/<stem type>/<key>"
        "genreConventions <genre>/<stem type>"     "productionConventions <genre>/<stem type>"
        "mixingRules <genre>"                      "canonicalStemType <name>"

    so that a test can tell where each line of a package came from. A range is filed
    under a stem type, or under "*" for every stem type; like the real provider it is
    never found for an empty genre, stem type or key. Decimals are the tolerance
    table's unless scripted (1 for an unknown key).
*/
class ScriptedTolerances : public tonvo::evidence::IToleranceProvider
{
public:
    /** Files a range for the key under a stem type ("*": any). */
    ScriptedTolerances& range (const std::string& stemType, const std::string& key, double lo, double hi,
                               double ideal, evidence::CharacterPolicy policy = evidence::CharacterPolicy::ENVELOPE_ONLY,
                               evidence::ToleranceRung rung = evidence::ToleranceRung::EXACT)
    {
        evidence::ToleranceAnswer answer;
        answer.found = true;
        answer.min = lo;
        answer.max = hi;
        answer.ideal = ideal;
        answer.rung = rung;
        answer.confidence = 1.0f;
        answer.policy = policy;
        ranges[{ stemType, key }] = answer;
        return *this;
    }

    /** Files a range for every tolerance key under "*": wide enough to hold anything. */
    ScriptedTolerances& everyKey()
    {
        for (const char* const* key = evidence::toleranceMetricKeys; *key != nullptr; ++key)
            range ("*", *key, -1000.0, 1000.0, 0.0);

        return *this;
    }

    /** Removes a key's range filed under "*". */
    ScriptedTolerances& without (const std::string& key)
    {
        ranges.erase ({ "*", key });
        return *this;
    }

    ScriptedTolerances& decimalsOf (const std::string& key, std::int32_t d)
    {
        scriptedDecimals[key] = d;
        return *this;
    }

    ScriptedTolerances& stemTypeOf (const std::string& name, const std::string& stemType)
    {
        stemTypes[name] = stemType;
        return *this;
    }

    ScriptedTolerances& genreConventionsOf (const std::string& stemType, evidence::GenreConventions conventions)
    {
        genreConventionsByType[stemType] = std::move (conventions);
        return *this;
    }

    ScriptedTolerances& productionConventionsOf (const std::string& stemType, evidence::ProductionConventions conventions)
    {
        productionByType[stemType] = std::move (conventions);
        return *this;
    }

    ScriptedTolerances& mixingRulesAre (evidence::MixingRules rules)
    {
        mixing = std::move (rules);
        return *this;
    }

    //==============================================================================
    evidence::ToleranceAnswer tolerance (const evidence::ToleranceQuery& query) const override
    {
        log.push_back ("tolerance " + queryText (query));

        if (query.genre.empty() || query.stemType.empty() || query.metric.empty())
            return {};

        if (const auto it = ranges.find ({ query.stemType, query.metric }); it != ranges.end())
            return it->second;

        if (const auto it = ranges.find ({ "*", query.metric }); it != ranges.end())
            return it->second;

        return {};
    }

    evidence::CharacterPolicy characterPolicy (const evidence::ToleranceQuery& query) const override
    {
        log.push_back ("characterPolicy " + queryText (query));
        return evidence::CharacterPolicy::ENVELOPE_ONLY;
    }

    std::int32_t decimals (const evidence::ToleranceQuery& query) const override
    {
        log.push_back ("decimals " + queryText (query));

        if (const auto it = scriptedDecimals.find (query.metric); it != scriptedDecimals.end())
            return it->second;

        const auto d = evidence::toleranceKeyDecimals (query.metric.c_str());
        return d >= 0 ? d : 1;
    }

    evidence::GenreConventions genreConventions (const std::string& genre, const std::string& stemType) const override
    {
        log.push_back ("genreConventions " + genre + "/" + stemType);
        const auto it = genreConventionsByType.find (stemType);
        return it != genreConventionsByType.end() ? it->second : evidence::GenreConventions {};
    }

    evidence::ProductionConventions productionConventions (const std::string& genre, const std::string& stemType) const override
    {
        log.push_back ("productionConventions " + genre + "/" + stemType);
        auto it = productionByType.find (stemType);

        if (it == productionByType.end())
            return {};

        auto conventions = it->second;
        conventions.genre = genre;
        conventions.stemType = stemType;
        return conventions;
    }

    evidence::MixingRules mixingRules (const std::string& genre) const override
    {
        log.push_back ("mixingRules " + genre);
        auto rules = mixing;

        if (! rules.relations.empty() || ! rules.stemHierarchy.empty())
            rules.genre = genre;

        return rules;
    }

    std::string canonicalStemType (const std::string& channelName) const override
    {
        log.push_back ("canonicalStemType " + channelName);
        const auto it = stemTypes.find (channelName);
        return it != stemTypes.end() ? it->second : std::string();
    }

    //==============================================================================
    /** The questions asked so far, in order. */
    mutable std::vector<std::string> log;

    /** How many logged questions begin with the prefix. */
    int asked (const std::string& prefix) const
    {
        return (int) std::count_if (log.begin(), log.end(), [&] (const auto& line) { return line.rfind (prefix, 0) == 0; });
    }

private:
    static std::string queryText (const evidence::ToleranceQuery& query)
    {
        return query.genre + "/" + query.stemType + "/" + query.metric;
    }

    std::map<std::pair<std::string, std::string>, evidence::ToleranceAnswer> ranges;
    std::map<std::string, std::int32_t> scriptedDecimals;
    std::map<std::string, std::string> stemTypes;
    std::map<std::string, evidence::GenreConventions> genreConventionsByType;
    std::map<std::string, evidence::ProductionConventions> productionByType;
    evidence::MixingRules mixing;
};

} // namespace tonvo::test
