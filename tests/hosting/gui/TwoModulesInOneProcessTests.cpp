#include "platform/trace/ChainTraceFiles.h"
#include "platform/trace/TraceRing.h"
#include "tests/processor/ProbeLines.h"
#include "tests/support/PluginTestHost.h"
#include "tests/support/TestMix.h"
#include "tests/support/TestSandbox.h"

#include "platform/UserFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>

using tonvo::platform::traceRing;

using tonvo::test::ManualPlayHead;
using tonvo::test::PluginTestHost;

namespace
{
    const juce::File mainBundle { TONVO_PLUGIN_BUNDLE };
    const juce::File readerBundle { TONVO_READER_BUNDLE };

    /** The bundle's shared object (Contents/<architecture>/<name>.so). */
    juce::File sharedObjectOf (const juce::File& bundle)
    {
        const auto found = bundle.getChildFile ("Contents").findChildFiles (juce::File::findFiles, true, "*.so");
        return found.isEmpty() ? juce::File() : found.getFirst();
    }

    /** The names of the symbols a shared object defines for others, demangled. */
    juce::StringArray exportedSymbols (const juce::File& sharedObject)
    {
        juce::ChildProcess nm;

        if (! nm.start (juce::StringArray { "nm", "-D", "--defined-only", "-C", sharedObject.getFullPathName() }))
            return {};

        juce::StringArray names;

        for (const auto& line : juce::StringArray::fromLines (nm.readAllProcessOutput()))
            if (line.trim().isNotEmpty())
                names.add (line.fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false));

        return names;
    }

    std::unique_ptr<juce::AudioPluginInstance> load (PluginTestHost& host)
    {
        juce::String error;
        auto instance = host.createInstance (48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }
}

TEST (TwoModules, NeitherBundleExportsAnythingButItsEntryPoints)
{
    // What a module does not export, another module loaded beside it cannot bind to: each
    // keeps its own statics, its trace ring among them.
    for (const auto& bundle : { mainBundle, readerBundle })
    {
        SCOPED_TRACE (bundle.getFileName());
        const auto sharedObject = sharedObjectOf (bundle);
        ASSERT_TRUE (sharedObject.existsAsFile());
        const auto symbols = exportedSymbols (sharedObject);

        for (const char* entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
            EXPECT_TRUE (symbols.contains (entry)) << entry;

        // Besides those, only the linker's section marks and the standard library's own
        // template code may show: the same in every module, holding nothing of ours.
        const juce::StringArray allowed { "GetPluginFactory", "ModuleEntry", "ModuleExit", "__bss_start", "_edata", "_end" };

        for (const auto& symbol : symbols)
        {
            const auto name = symbol.contains (" for ") ? symbol.fromLastOccurrenceOf (" for ", false, false) : symbol;

            // A function template's demangled name starts with its return type
            // ("void std::deque<...>::_M_push_back_aux<...>(...)").
            const auto afterReturnType = name.fromFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (allowed.contains (symbol) || name.startsWith ("std::") || afterReturnType.startsWith ("std::"))
                << symbol;
        }
    }
}

TEST (TwoModules, BothPlugInsInOneProcessTraceAndPumpEachOnTheirOwn)
{
    ::setenv ("TONVO_V2_CHAIN_TRACE", "1", 1);
    ::setenv ("TONVO_V14_PROBE", "1", 1);

    PluginTestHost mainHost (mainBundle);
    PluginTestHost readerHost (readerBundle);
    auto main = load (mainHost);
    auto reader = load (readerHost);
    ASSERT_TRUE (main != nullptr && reader != nullptr);

    ManualPlayHead playHead;
    main->setPlayHead (&playHead);
    reader->setPlayHead (&playHead);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    // Four seconds of the bass on its channel and on the master, as one host plays them.
    for (std::int64_t position = 0; position < 4 * 48000; position += 512)
    {
        playHead.set (position, true, 48000.0);

        for (int i = 0; i < 512; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, tonvo::test::bassSample (position + i));

        reader->processBlock (buffer, midi);
        main->processBlock (buffer, midi);
    }

    // Each module's message thread runs its timers: the Reader drains its ring into its
    // file, the main plug-in's pump writes its probe lines.
    const auto readerFile = tonvo::platform::ChainTraceFiles::readerFile();
    const auto probeFile = *tonvo::platform::UserFolders::privateTemporary() / "tonvo_v14_probe_main.txt";
    ASSERT_TRUE (readerFile.has_value());
    ASSERT_TRUE (tonvo::test::pumpMessagesUntil ([&]
    {
        return tonvo::test::linesOfFile (readerFile->string()).size() > 10
            && tonvo::test::probeLinesOfFile (probeFile.string()).size() > 3;
    }, 10000));

    // Only the Reader's records: every row is a channel's.
    for (const auto& line : tonvo::test::linesOfFile (readerFile->string()))
        EXPECT_TRUE (line.rfind ("#", 0) == 0 || line.find ("\tchip:") != std::string::npos) << line;

    const auto probe = tonvo::test::probeLinesOfFile (probeFile.string());
    EXPECT_GT (probe.back().masterTotal, 0);
    EXPECT_GT (probe.back().framesTotal, 0);   // the Reader's frames, through the shared block

    // Nothing either module traced reached the ring of this test program, the third
    // module in the process.
    EXPECT_EQ (traceRing().getWriteCount(), 0u);

    reader.reset();
    main.reset();
}
