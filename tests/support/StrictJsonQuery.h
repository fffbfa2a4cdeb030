#pragma once

#include "tests/support/TestSandbox.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <iterator>
#include <string>

namespace tonvo::test
{

//==============================================================================
/** Python's json module reads the text as strict UTF-8, refusing NaN and Infinity,
    and writes the string that `expression` picks from the document (`doc`), for
    example "doc['messages'][-1]['content']", in UTF-8. Returns true and that string
    when all held; else false, with what Python said in `problem`. */
inline bool queryStrictJson (const std::string& json, const std::string& expression, std::string& result,
                             std::string& problem)
{
    const auto input = TestSandbox::caseFolder() / "strict-json-in.json";
    const auto output = TestSandbox::caseFolder() / "strict-json-out.txt";

    {
        std::ofstream out (input, std::ios::binary);
        out << json;
    }

    static constexpr const char* script = R"(
import json, sys
def refuse(constant):
    raise ValueError('not JSON: ' + constant)
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    doc = json.load(f, parse_constant=refuse)
picked = eval(sys.argv[3])
assert isinstance(picked, str), type(picked)
with open(sys.argv[2], 'w', encoding='utf-8', errors='strict', newline='') as f:
    f.write(picked)
print('ok')
)";

    juce::ChildProcess python;

    if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, input.string(), output.string(),
                                            juce::String (expression) }))
    {
        problem = "python3 could not be started";
        return false;
    }

    const auto said = python.readAllProcessOutput().trim();

    if (python.getExitCode() != 0 || said != "ok")
    {
        problem = said.toStdString();
        return false;
    }

    std::ifstream in (output, std::ios::binary);
    result.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return true;
}

} // namespace tonvo::test
