#pragma once

#include "evidence/package/PackageStore.h"
#include "evidence/session/ResponseBinding.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tonvo::evidence
{

//==============================================================================
/** One headed part of an answer. */
struct AnswerSection
{
    /** The heading line, trimmed; empty for the text before the first heading. */
    std::string heading;
    /** The lines under it, joined by line feeds. */
    std::string body;
    /** Stamped with the request's subject. */
    bool bound = false;
    /** The subject's chip; 0 when unbound. */
    std::int32_t chip = 0;
    /** The subject's key; empty when unbound. */
    std::string subjectKey;
};

/** An answer, or the text of a request that could not be sent, bound to its request. */
struct RenderedResponse
{
    /** Bound: it may be shown and filed. */
    bool ok = false;
    ResponseBinding binding;
    /** The answer without Markdown marks; a blocked text unchanged. */
    std::string cleanedText;
    /** The answer as received (answers only). */
    std::string rawText;
    /** Answers only. */
    std::vector<AnswerSection> sections;
    /** The request's notes, as passed in. */
    std::vector<std::string> extraNotes;
    /** The text is a blocked request's, not an answer. */
    bool blocked = false;
    std::string blockedText;
    /** The renderer's refusal line when not ok. */
    std::vector<std::string> refusals;
};

//==============================================================================
/**
    Binds an answer to the identity its request carried, and to nothing else: no
    subject, channel name or slot is ever read out of the text. It removes Markdown
    marks, splits the answer into headed sections and stamps the sections of a
    single-subject answer with its subject.

    Answers come from the network, of any length and any bytes: every pass here looks
    at ASCII bytes only and copies the rest, so valid UTF-8 stays valid. Stateless;
    message thread.
*/
class RendererV2
{
public:
    /** An answer: refused without a subject key; else cleaned and split. */
    RenderedResponse render (const ResponseBinding& binding, const std::string& answer,
                             const std::vector<std::string>& notes) const;

    /** The text of a request that was not sent: refused without a subject key; else
        kept unchanged, without sections. */
    RenderedResponse fileBlocked (const ResponseBinding& binding, const std::string& text,
                                  const std::vector<std::string>& notes) const;

    /** The sections of a cleaned answer: a heading line starts a section, every other
        line joins the current one. */
    std::vector<AnswerSection> splitSections (const std::string& cleaned, const ResponseBinding& binding) const;

private:
    void flushSection (std::vector<AnswerSection>& sections, AnswerSection& current, const ResponseBinding& binding) const;
};

/** Removes Markdown marks in one byte pass: doubled "*" and "_" (a single one stays),
    a run of "#" and its one space at a line start, and every run of backticks. */
std::string stripMarkdown (std::string_view text);

/** A trimmed line of 1 to 80 bytes that ends with a colon, or that holds an ASCII
    letter and no lower-case one. */
bool isSectionHeading (std::string_view line) noexcept;

/** The text without leading and trailing space, tab, line feed, vertical tab, form feed
    and carriage return. */
std::string_view trimWhitespace (std::string_view text) noexcept;

/** The record a rendered response is filed as: the binding's identity, the cleaned
    text, answered unless blocked. */
ResponseRecord makeResponseRecord (const RenderedResponse& response);

/** Stem and Mastering answers are about one subject; the others are not. */
bool bindsSectionsToSubject (RouteFamily family) noexcept;

} // namespace tonvo::evidence
