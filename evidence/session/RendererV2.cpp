/*
 * Turns an answer, or the text of a blocked request, into a response tied to the request's
 * binding, and that response into a record for filing. An answer passes through a subject check,
 * Markdown removal and a line-by-line split, in that order, so headings are recognised in the
 * cleaned text. Identity is copied from the binding alone, and each section is stamped from it as
 * soon as it is started. No state is kept between calls.
 */
#include "evidence/session/RendererV2.h"

#include "evidence/session/SessionTexts.h"

namespace tonvo::evidence
{

namespace
{
    constexpr std::size_t longestHeading = 80;

    // A fixed ASCII set, so the result does not depend on the locale and bytes of multi-byte
    // characters never match.
    bool isWhitespace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    void stampSection (AnswerSection& section, const ResponseBinding& binding)
    {
        // Both conditions must hold: a STEM binding with key "chip:3" and chip 3 stamps 3, while a
        // family outside the two bound ones leaves 0 and an empty key even if the binding names a
        // subject.
        section.bound = bindsSectionsToSubject (binding.family) && ! binding.subjectKey.empty();
        section.chip = section.bound ? binding.chip : 0;
        section.subjectKey = section.bound ? binding.subjectKey : std::string();
    }
}

//==============================================================================
RenderedResponse RendererV2::render (const ResponseBinding& binding, const std::string& answer,
                                     const std::vector<std::string>& notes) const
{
    RenderedResponse response;
    response.binding = binding;

    // The subject comes from the request or not at all.
    if (binding.subjectKey.empty())
    {
        // Returns before the text and notes are copied, so a refused answer carries only its
        // binding and this line.
        response.refusals.emplace_back (texts::rendererUnidentifiedAnswer);
        return response;
    }

    response.rawText = answer;
    // Stripping has to come before splitting: "**Kick:**" counts as a heading only once it reads
    // "Kick:" and ends with the colon.
    response.cleanedText = stripMarkdown (answer);
    response.sections = splitSections (response.cleanedText, binding);
    response.extraNotes = notes;
    response.ok = true;
    return response;
}

RenderedResponse RendererV2::fileBlocked (const ResponseBinding& binding, const std::string& text,
                                          const std::vector<std::string>& notes) const
{
    RenderedResponse response;
    response.binding = binding;
    response.blocked = true;
    // Set ahead of the subject check, so a refused blocked response still holds its text and
    // notes.
    response.blockedText = text;
    response.extraNotes = notes;

    if (binding.subjectKey.empty())
    {
        response.refusals.emplace_back (texts::rendererUnidentifiedBlocked);
        return response;
    }

    response.cleanedText = text;
    response.ok = true;
    return response;
}

std::vector<AnswerSection> RendererV2::splitSections (const std::string& cleaned, const ResponseBinding& binding) const
{
    std::vector<AnswerSection> sections;
    AnswerSection current;
    stampSection (current, binding);

    std::size_t start = 0;

    while (true)
    {
        const auto end = cleaned.find ('\n', start);
        const std::string_view line (cleaned.data() + start, (end == std::string::npos ? cleaned.size() : end) - start);

        if (isSectionHeading (line))
        {
            // Closes the running section before its heading is replaced; two headings in a row
            // therefore give a section with an empty body.
            flushSection (sections, current, binding);
            current.heading = trimWhitespace (line);
        }
        else
        {
            // The separator goes in only once the body has text, so blank lines right under a
            // heading vanish while later ones stay: "", "a", "", "b" becomes "a\n\nb".
            if (! current.body.empty())
                current.body += '\n';

            current.body += line;
        }

        if (end == std::string::npos)
            break;

        start = end + 1;
    }

    // No heading follows the last section, so it is flushed here.
    flushSection (sections, current, binding);
    return sections;
}

void RendererV2::flushSection (std::vector<AnswerSection>& sections, AnswerSection& current,
                               const ResponseBinding& binding) const
{
    // Drops the blank section that exists before a heading on the first line; a whitespace-only
    // answer yields no sections at all.
    if (! trimWhitespace (current.heading).empty() || ! trimWhitespace (current.body).empty())
        sections.push_back (std::move (current));

    current = {};
    // The reset also cleared the stamp, so the next section needs it again.
    stampSection (current, binding);
}

//==============================================================================
std::string stripMarkdown (std::string_view text)
{
    std::string out;
    out.reserve (text.size());

    for (std::size_t i = 0; i < text.size();)
    {
        const char c = text[i];

        if (c == '#' && (i == 0 || text[i - 1] == '\n'))
        {
            auto runEnd = i;

            while (runEnd < text.size() && text[runEnd] == '#')
                ++runEnd;

            // Without the space the run is text and is copied whole: "#1 pick" stays, "## Mix"
            // becomes "Mix".
            if (runEnd < text.size() && text[runEnd] == ' ')
            {
                i = runEnd + 1;   // the heading marks and their one space
                continue;
            }

            out.append (text.substr (i, runEnd - i));
            i = runEnd;
            continue;
        }

        if (c == '`')
        {
            while (i < text.size() && text[i] == '`')
                ++i;

            continue;
        }

        // Pairs are removed wherever they stand, matched or not: "***loud***" becomes "*loud*" and
        // "a__b" becomes "ab".
        if ((c == '*' || c == '_') && i + 1 < text.size() && text[i + 1] == c)
        {
            i += 2;
            continue;
        }

        out += c;
        ++i;
    }

    return out;
}

bool isSectionHeading (std::string_view line) noexcept
{
    const auto trimmed = trimWhitespace (line);

    // The empty test also guards back() below.
    if (trimmed.empty() || trimmed.size() > longestHeading)
        return false;

    if (trimmed.back() == ':')
        return true;

    bool hasLetter = false;

    // "KICK + BASS" passes, "Kick" fails on its lower-case letters, and "-12" fails for want of a
    // letter.
    for (const char c : trimmed)
    {
        if (c >= 'a' && c <= 'z')
            return false;

        if (c >= 'A' && c <= 'Z')
            hasLetter = true;
    }

    return hasLetter;
}

std::string_view trimWhitespace (std::string_view text) noexcept
{
    std::size_t start = 0;
    std::size_t end = text.size();

    while (start < end && isWhitespace (text[start]))
        ++start;

    while (end > start && isWhitespace (text[end - 1]))
        --end;

    // A view into the caller's text, valid only as long as that text; all-whitespace input gives
    // an empty one.
    return text.substr (start, end - start);
}

ResponseRecord makeResponseRecord (const RenderedResponse& response)
{
    ResponseRecord record;
    record.family = response.binding.family;
    record.intent = response.binding.intent;
    record.subjectKey = response.binding.subjectKey;
    record.chip = response.binding.chip;
    record.captureGeneration = response.binding.captureGeneration;
    record.captureId = response.binding.captureId;
    record.text = response.cleanedText;
    // Depends on blocked alone; ok is not consulted here.
    record.answered = ! response.blocked;
    return record;
}

bool bindsSectionsToSubject (RouteFamily family) noexcept
{
    return family == RouteFamily::STEM || family == RouteFamily::MASTERING;
}

} // namespace tonvo::evidence
