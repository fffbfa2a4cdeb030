#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace tonvo::chat
{

//==============================================================================
/**
    The files the advice client leaves for support: the request dump
    "last_request.txt" in the application-data folder (only while "debug_dump" is on)
    and the copies of a payload that failed the JSON check or that the service refused
    with status 400, in the private temporary folder.

    A shared temporary folder is open to every user, where a link planted under a
    fixed name would redirect the write; the private folder is ours alone, and every
    file is opened without following a link. The request headers, and with them the
    user's key, never reach any of these files. Failures to write are silent.
*/
struct RequestFiles
{
    /** The text with every line feed not already preceded by a carriage return written
        as a carriage return and a line feed. */
    static std::string withCrLf (std::string_view text);

    /** Appends one request to the dump (the folder is created when missing):
        "=== REQUEST " + the time in ms since 1970 + " (kind=" + kind + ") ===\n" +
        payload + "\n\n", line feeds as "\r\n". */
    static void appendRequestDump (const juce::String& kind, const juce::String& payload, juce::int64 timeMs);

    /** Replaces the named file of the private temporary folder with the payload (UTF-8,
        line feeds as "\r\n") and returns its full path, also when the write failed. */
    static juce::String savePayloadCopy (const char* fileName, const juce::String& payload);
};

} // namespace tonvo::chat
