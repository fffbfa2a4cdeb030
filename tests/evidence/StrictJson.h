#pragma once

#include "tests/support/TestSandbox.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <string>

namespace tonvo::test
{

//==============================================================================
/** Python's json module, reading the text as strict UTF-8 and refusing NaN and
    Infinity, checks a box payload; it also checks that each source lists 50 scalars
    and 5 vectors of their arity, and that the declared source count is right. Returns
    empty when all holds, else what Python said. */
inline std::string boxPayloadProblems (const std::string& json)
{
    const auto file = TestSandbox::caseFolder() / "payload.json";

    {
        std::ofstream out (file, std::ios::binary);
        out << json;
    }

    static constexpr const char* script = R"(
import json, sys
def refuse(constant):
    raise ValueError('not JSON: ' + constant)
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    doc = json.load(f, parse_constant=refuse)
assert doc['side'] == 'box'
assert doc['completeness']['source_count'] == len(doc['sources'])
for source in doc['sources']:
    assert len(source['scalars']) == 50, source['ownership']['source_id']
    assert len(source['vectors']) == 5, source['ownership']['source_id']
    for name, vector in source['vectors'].items():
        assert len(vector['values']) == vector['arity'], name
print('ok')
)";

    juce::ChildProcess python;

    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, file.string() }))
        return "python3 could not be started";

    const auto output = python.readAllProcessOutput().trim();
    return python.getExitCode() == 0 && output == "ok" ? std::string() : output.toStdString();
}

} // namespace tonvo::test
