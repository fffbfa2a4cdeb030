/*
 * Pins down how an answer's text becomes what is shown and stored: markdown marks are stripped,
 * the cleaned lines are split at headings, and each section is stamped with the subject of its
 * binding. The first cases test these stages one by one through the free functions and the
 * renderer; the last two go through a session and look at what its store holds afterwards.
 * Identity comes from the binding and not from the text, so a response without a subject is
 * refused.
 */
#include "evidence/session/EvidenceSession.h"
#include "evidence/session/RendererV2.h"
#include "tests/evidence/ScriptedProductSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tonvo::evidence::Intent;
using tonvo::evidence::PackageKey;
using tonvo::evidence::ResponseBinding;
using tonvo::evidence::RouteFamily;

using namespace tonvo::evidence;

namespace
{
    // Builds a binding with a fixed capture, generation 7 and id 70, which the filing case looks
    // for again in the stored responses. An empty subject key makes a binding that the session
    // refuses.
    ResponseBinding bindingOf (RouteFamily family, std::string subjectKey, int chip = 0)
    {
        ResponseBinding binding;
        binding.family = family;
        binding.intent = Intent::FOLLOW_UP;
        binding.subjectKey = std::move (subjectKey);
        binding.chip = chip;
        binding.captureGeneration = 7;
        binding.captureId = 70;
        binding.routeName = "STEM_FOLLOWUP";
        return binding;
    }
}

//==============================================================================
TEST (AnswerRendering, MarkdownMarksAreRemoved)
{
    struct Case
    {
        std::string in;
        std::string out;
    };

    // Only paired marks, backticks and line-leading hashes followed by a space go. A lone asterisk
    // or underscore stays, so 5 * 3 and snake_case survive, and three asterisks lose two and keep
    // one. A fence loses its backticks but keeps its language word.
    const std::vector<Case> cases {
        { "**Gain** and __trim__ with `code` and 5 * 3", "Gain and trim with code and 5 * 3" },
        { "# Title", "Title" },
        { "### Title", "Title" },
        { "intro\n## Next\nbody", "intro\nNext\nbody" },
        { "#tag", "#tag" },
        { "a # b", "a # b" },
        { "###", "###" },
        { "***x***", "*x*" },
        { "```cpp\nint x;\n```", "cpp\nint x;\n" },
        { "snake_case and a_b", "snake_case and a_b" },
        { "\xC3\xA9**t\xC3\xA9**", "\xC3\xA9t\xC3\xA9" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (stripMarkdown (c.in), c.out) << c.in;
}

TEST (AnswerRendering, HeadingsAreShortAndColonEndedOrUpperCase)
{
    struct Case
    {
        std::string line;
        bool heading;
    };

    // The limit is 80 bytes including the colon: 80 capitals pass, while 80 letters plus a colon
    // make 81 and fail. Surrounding blanks and a carriage return are ignored. A colon is enough
    // without any letters, as in "2:", but a line without a colon needs capitals, so "---" is no
    // heading.
    const std::vector<Case> cases {
        { "WHAT TO DO:", true },
        { "Next steps:", true },
        { "EQ MOVES", true },
        { "  EQ MOVES  \r", true },
        { "1. Cut 3 dB at 250 Hz", false },
        { "---", false },
        { "2:", true },
        { "", false },
        { "   ", false },
        { std::string (80, 'A'), true },
        { std::string (81, 'A'), false },
        { std::string (80, 'a') + ":", false },
        { "LOW END \xC3\x89T\xC3\x89", true },   // bytes above ASCII count neither way
    };

    for (const auto& c : cases)
        EXPECT_EQ (isSectionHeading (c.line), c.heading) << c.line;
}

TEST (AnswerRendering, AnAnswerIsSplitIntoSectionsStampedWithItsSubject)
{
    const RendererV2 renderer;
    const auto binding = bindingOf (RouteFamily::STEM, "chip:3", 3);
    // The input covers text before the first heading, a marked heading, a plain upper-case one and
    // a heading with nothing after it.
    const auto rendered = renderer.render (binding, "Overall fine.\n\n## WHAT TO DO:\n- cut **mud**\n\nEQ MOVES\nNEXT:\n", { "a note" });

    ASSERT_TRUE (rendered.ok);
    EXPECT_EQ (rendered.rawText, "Overall fine.\n\n## WHAT TO DO:\n- cut **mud**\n\nEQ MOVES\nNEXT:\n");
    EXPECT_EQ (rendered.cleanedText, "Overall fine.\n\nWHAT TO DO:\n- cut mud\n\nEQ MOVES\nNEXT:\n");
    EXPECT_EQ (rendered.extraNotes, std::vector<std::string> { "a note" });
    EXPECT_FALSE (rendered.blocked);

    ASSERT_EQ (rendered.sections.size(), 4u);
    EXPECT_EQ (rendered.sections[0].heading, "");
    // The blank line before the next heading belongs to this body: the lines "Overall fine." and
    // "" joined by a line feed give one trailing line feed.
    EXPECT_EQ (rendered.sections[0].body, "Overall fine.\n");
    EXPECT_EQ (rendered.sections[1].heading, "WHAT TO DO:");
    EXPECT_EQ (rendered.sections[1].body, "- cut mud\n");
    EXPECT_EQ (rendered.sections[2].heading, "EQ MOVES");   // a heading right before another: empty body
    EXPECT_EQ (rendered.sections[2].body, "");
    EXPECT_EQ (rendered.sections[3].heading, "NEXT:");
    EXPECT_EQ (rendered.sections[3].body, "");

    for (const auto& section : rendered.sections)
    {
        EXPECT_TRUE (section.bound);
        EXPECT_EQ (section.chip, 3);
        EXPECT_EQ (section.subjectKey, "chip:3");
    }

    // Blank text forms no section at all.
    EXPECT_TRUE (renderer.splitSections ("\n \n\t", binding).empty());
}

TEST (AnswerRendering, RelationalAnswersAreNeverBoundToOneSubject)
{
    const RendererV2 renderer;

    // These families speak about several sources at once, so the subject given in the binding must
    // be dropped from their sections.
    for (const auto family : { RouteFamily::FULL_MIX, RouteFamily::SPECTRUM })
    {
        const auto rendered = renderer.render (bindingOf (family, "master"), "MIX:\nbalanced", {});
        ASSERT_TRUE (rendered.ok);
        ASSERT_EQ (rendered.sections.size(), 1u);
        EXPECT_FALSE (rendered.sections[0].bound);
        EXPECT_EQ (rendered.sections[0].chip, 0);
        EXPECT_EQ (rendered.sections[0].subjectKey, "");
    }

    // Same subject as in the loop above, yet the section stays bound: the route family decides,
    // not the subject key.
    const auto mastering = renderer.render (bindingOf (RouteFamily::MASTERING, "master"), "LOUDNESS:\nfine", {});
    EXPECT_TRUE (mastering.sections[0].bound);
}

TEST (AnswerRendering, OddAndHugeAnswersStayWholeAndValid)
{
    const RendererV2 renderer;
    const auto binding = bindingOf (RouteFamily::STEM, "chip:1", 1);

    // Eight megabytes of mixed marks, bytes of every value and long lines.
    std::string answer;
    answer.reserve (8u << 20);

    // Every seventh piece is a heading. The others carry one raw byte that steps through all 256
    // values, NUL and stray high bytes included, so the text is not valid UTF-8 throughout.
    for (std::size_t i = 0; answer.size() < (8u << 20); ++i)
        answer += (i % 7 == 0) ? "\n# HEAD:\n" : std::string ("**\xE2\x86\x92** `x` ") + (char) (i % 256) + "\xF0\x9F\x8E\xB9";

    const auto rendered = renderer.render (binding, answer, {});
    ASSERT_TRUE (rendered.ok);
    EXPECT_FALSE (rendered.sections.empty());
    EXPECT_EQ (rendered.cleanedText.find ("**"), std::string::npos);

    // Only ASCII marks are removed: every multi-byte character survives whole.
    std::string clean;

    for (int i = 0; i < 3; ++i)
        clean += "\xE2\x86\x92 \xF0\x9F\x8E\xB9\n";

    // The inner text has no marks of its own, so removing the outer pairs must give it back byte
    // for byte.
    EXPECT_EQ (stripMarkdown ("**" + clean + "**"), clean);
}

TEST (AnswerRendering, AnswersAndBlockedTextsAreFiledUnderTheBinding)
{
    tonvo::test::ScriptedProductSource source;
    EvidenceSession session (source);
    const auto binding = bindingOf (RouteFamily::STEM, "chip:3", 3);
    // Responses are looked up by family and subject alone; the chip number is not part of the key.
    const PackageKey key { RouteFamily::STEM, "chip:3" };

    const auto answered = session.handleResponse (binding, true, "**Fine.**", { "note" });
    EXPECT_TRUE (answered.ok);
    EXPECT_EQ (answered.cleanedText, "Fine.");

    // An empty answer is accepted and filed like any other; it just has no sections.
    const auto empty = session.handleResponse (binding, true, "", {});
    EXPECT_TRUE (empty.ok);
    EXPECT_TRUE (empty.sections.empty());

    // A false second argument files the text as blocked. It is kept word for word, asterisks
    // included, and not split, and ok is still true because the filing itself succeeded.
    const auto blocked = session.handleResponse (binding, false, "- **chip 3** is not live", {});
    EXPECT_TRUE (blocked.ok);
    EXPECT_TRUE (blocked.blocked);
    EXPECT_EQ (blocked.cleanedText, "- **chip 3** is not live");
    EXPECT_EQ (blocked.blockedText, "- **chip 3** is not live");
    EXPECT_TRUE (blocked.sections.empty());

    const auto* entry = session.getStore().entry (key);
    ASSERT_NE (entry, nullptr);
    // Responses are appended in the order handled, so the indices below follow the three calls
    // above; the fatal check guards them.
    ASSERT_EQ (entry->responses.size(), 3u);
    // The store keeps the cleaned text, without the asterisks of the answer.
    EXPECT_EQ (entry->responses[0].text, "Fine.");
    EXPECT_TRUE (entry->responses[0].answered);
    EXPECT_EQ (entry->responses[0].chip, 3);
    EXPECT_EQ (entry->responses[0].captureGeneration, 7u);
    EXPECT_EQ (entry->responses[0].captureId, 70u);
    EXPECT_EQ (entry->responses[0].intent, Intent::FOLLOW_UP);
    EXPECT_EQ (entry->responses[1].text, "");
    EXPECT_TRUE (entry->responses[1].answered);
    EXPECT_EQ (entry->responses[2].text, "- **chip 3** is not live");
    EXPECT_FALSE (entry->responses[2].answered);
}

TEST (AnswerRendering, AResponseWithoutASubjectIsRefusedAndNotFiled)
{
    tonvo::test::ScriptedProductSource source;
    EvidenceSession session (source);
    const auto binding = bindingOf (RouteFamily::STEM, "");

    // "chip 3" in the text binds nothing.
    const auto answer = session.handleResponse (binding, true, "CHIP 3:\nthe kick on chip 3 is fine", {});
    EXPECT_FALSE (answer.ok);
    // The whole message is compared, so a change to its wording in the renderer must be repeated
    // here.
    EXPECT_EQ (answer.refusals,
               std::vector<std::string> {
                   "RendererV2 refused an unidentified response. The binding carries no subject, and there is deliberately "
                   "no path here that recovers one from the response text -- reading a channel name out of prose, or "
                   "falling back to 'the next unused active slot', is how a section binds to the wrong Reader." });
    EXPECT_TRUE (answer.sections.empty());

    // The blocked path makes its own check for a subject and has its own message.
    const auto blocked = session.handleResponse (binding, false, "refused", {});
    EXPECT_FALSE (blocked.ok);
    EXPECT_EQ (blocked.refusals,
               std::vector<std::string> { "RendererV2 refused to file a blocked response with no subject identity." });

    EXPECT_EQ (session.getStore().entry ({ RouteFamily::STEM, "" }), nullptr);
    // Nothing is filed under the chip that the text names either.
    EXPECT_EQ (session.getStore().entry ({ RouteFamily::STEM, "chip:3" }), nullptr);
    // The refusals are reported in the returned answer only; the store's own list stays empty.
    EXPECT_TRUE (session.getStore().getRefusalLines().empty());
}
