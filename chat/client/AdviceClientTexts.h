/*
 * Collects the strings for the advice request, its debug files, the messages shown on failure and
 * the JSON bodies of feedback posts. Names ending in Start, Middle and End mark pieces of one
 * text, to be joined in that order around values known only at run time. Punctuation, spaces and
 * line breaks at their edges therefore belong to the result. The JSON pieces contain open quotes,
 * so what goes between them has to be escaped beforehand.
 */
#pragma once

// The fixed texts the advice client sends and shows, side by side.

namespace tonvo::chat::texts
{

//==============================================================================
// Request

inline constexpr const char* clientVersion = "0.8.5";
inline constexpr const char* threadName = "TONVO-OpenAI";

// A complete header line with name and value, like trainingOffHeader below. The other header
// constants are bare names that still need a colon and a value.
inline constexpr const char* contentTypeHeader = "Content-Type: application/json";
inline constexpr const char* modelHeader = "X-TONVO-Model";
inline constexpr const char* versionHeader = "X-TONVO-Version";
inline constexpr const char* ownKeyHeader = "X-BYOK-Key";
inline constexpr const char* trainingOffHeader = "X-TONVO-Training: off";

/** The header names of the six context values, in the order they are sent. */
inline constexpr const char* contextHeaderNames[] = {
    "X-TONVO-Genre", "X-TONVO-Context", "X-TONVO-Stem", "X-TONVO-Skill", "X-TONVO-Lang", "X-TONVO-Kind"
};

/** The model provider's secret keys begin with this (case-sensitive). */
inline constexpr const char* ownKeyPrefix = "sk-";

inline constexpr const char* unmatchedStem = "unmatched";

//==============================================================================
// Files

inline constexpr const char* requestDumpFile = "last_request.txt";
// This name and the next differ, so a payload that failed the client's own check and one the
// provider rejected do not overwrite each other.
inline constexpr const char* invalidPayloadFile = "tonvo_invalid_payload.json";
inline constexpr const char* rejectedPayloadFile = "tonvo_400_payload.json";

//==============================================================================
// Answers and failures

inline constexpr const char* unexpectedResponse = "Unexpected API response. Please try again.";

// Ends where the file path goes; the closing part begins with a line break, so the path ends its
// own line.
inline constexpr const char* preflightFailedStart = "TONVO internal error: JSON payload failed pre-flight validation.\nPayload written to: ";
inline constexpr const char* preflightFailedEnd = "\nPlease send this file to support. No API call was made.";

// A bare host, without a scheme, to be named inside the connection message; the status page below
// is a full address for the user to open.
inline constexpr const char* providerApiHost = "api.openai.com";
inline constexpr const char* providerStatusPage = "https://status.openai.com";
// Joined as start, host, middle, status page, end. The middle part closes the firewall line and
// opens the outage line, so swapping the two values would still build but mislead the reader. The
// text speaks of a retry, so it is true only once a second attempt has failed.
inline constexpr const char* noConnectionStart = "Could not connect to OpenAI after a retry.  Likely causes:\n"
                                                 "  - Internet connection is down (check the rest of your network).\n"
                                                 "  - A firewall, VPN, or DNS filter is blocking ";
inline constexpr const char* noConnectionMiddle = ".\n  - OpenAI is having an outage (check ";
inline constexpr const char* noConnectionEnd = ").\nWait a moment and click Analyze again.";

inline constexpr const char* updateRequired = "This TONVO version needs an update before analysing.";
inline constexpr const char* modelNotAllowed = "AI model misconfigured. Please report this to support.";
inline constexpr const char* serverMisconfigured = "TONVO server config error. Please contact support.";
inline constexpr const char* streamingNotSupported = "AI streaming not supported by the TONVO proxy.";
inline constexpr const char* proxyError = "TONVO server could not reach OpenAI. Try again in a moment.";
inline constexpr const char* serverErrorStart = "TONVO server error: ";
// Followed by detailLine and a reason for each one. As detailLine begins with its own line break,
// two reasons give two indented lines under this heading. Without a reason the heading would end
// in a bare colon.
inline constexpr const char* refusedReasons = "\nThe server refused for these reasons:";
inline constexpr const char* detailLine = "\n  - ";
inline constexpr const char* connectionTimedOut = "Connection timed out. Check your internet connection and try again.";
// Ends with a line break, unlike the pre-flight text, so the path stands on a line of its own.
inline constexpr const char* rejectedPayloadStart = "API error (400): malformed JSON rejected by OpenAI.\nDebug payload saved to:\n";
inline constexpr const char* rejectedPayloadEnd = "\nPlease send that file to support so we can fix the root cause.";
inline constexpr const char* serverKeyMisconfigured = "TONVO server-side OpenAI key is misconfigured. Contact TONVO support.";
inline constexpr const char* rateLimited = "Rate limit reached - you've sent too many requests. Wait a moment and try again.";
inline constexpr const char* outage = "TONVO server or OpenAI is having an outage. Try again in a few minutes.";
// Begins with a full stop because it finishes an error text placed before it, which must not end
// in one itself.
inline constexpr const char* checkConnection = ". Check your connection and try again.";

// A reply that did not arrive whole (the time-out uses connectionTimedOut above).
inline constexpr const char* replyTooLarge = "The TONVO server's answer was too large to read. Try again in a moment.";
inline constexpr const char* replyBrokenOff = "The connection to the TONVO server broke off before its answer was complete. "
                                              "Check your internet connection and try again.";
inline constexpr const char* replyUnreadable = "The TONVO server's answer could not be read. Try again in a moment.";

//==============================================================================
// The service's address (our own texts: the address is configuration)

inline constexpr const char* addressVariable = "TONVO_ADVICE_URL";
// Spells out the variable and the setting name, so renaming addressVariable does not update this
// message or fromVariable.
inline constexpr const char* noAddress = "No advice service address is set: set TONVO_ADVICE_URL, or \"advice_url\" in the "
                                         "TONVO settings, to the service's https address. Nothing was sent.";
// Takes a source phrase and then a reason: with fromVariable and notHttps it reads "The advice
// service address from TONVO_ADVICE_URL is not usable: it must be an https address. Nothing was
// sent."
inline constexpr const char* addressRefusedStart = "The advice service address ";
inline constexpr const char* addressRefusedMiddle = " is not usable: ";
inline constexpr const char* addressRefusedEnd = ". Nothing was sent.";
// The three source phrases have no outer spaces, since the pieces around them bring those along.
inline constexpr const char* fromVariable = "from TONVO_ADVICE_URL";
inline constexpr const char* fromSetting = "in the setting \"advice_url\"";
inline constexpr const char* fromBuildDefault = "built into this version";
// The reasons start in lower case and have no full stop, because they follow a colon and
// addressRefusedEnd closes the sentence.
inline constexpr const char* notHttps = "it must be an https address";
// The /8 covers the whole IPv4 loopback block, not one address. The wording has to change along
// with the rule that decides which hosts may use plain http.
inline constexpr const char* plainHttpNotLocal = "plain http is only allowed for this computer (localhost, 127.0.0.0/8 or [::1]); use https";
inline constexpr const char* badHost = "its host part is not a valid host name, address and port";
inline constexpr const char* badCharacters = "it holds spaces, a query, a fragment or characters that an address cannot hold";

//==============================================================================
// Feedback posts to the service's "/rate" path

inline constexpr int feedbackConnectionTimeoutMs = 10000;

/** The member of a reply that says a bug report or consent was kept. */
inline constexpr const char* storedMember = "stored";

// The description goes inside quotes and must be JSON-escaped: an unescaped quote in it would end
// the string early. The diagnostics go in without quotes, so they must already be a complete JSON
// value; an empty text there would make the body invalid.
inline constexpr const char* bugReportStart = "{\"type\":\"bug\",\"description\":\"";
inline constexpr const char* bugReportMiddle = "\",\"diagnostics\":";
inline constexpr const char* bugReportEnd = "}";
// Complete as it stands, with nothing to insert; a new consent version means editing this text.
inline constexpr const char* consentBody = "{\"type\":\"consent\",\"version\":\"v4\"}";
// With record "r1" and ratingUp the pieces give {"record":"r1","rating":"up"}. The quotes are in
// the pieces, so the record and the rating word go in bare.
inline constexpr const char* ratingStart = "{\"record\":\"";
inline constexpr const char* ratingMiddle = "\",\"rating\":\"";
inline constexpr const char* ratingEnd = "\"}";
inline constexpr const char* ratingUp = "up";
inline constexpr const char* ratingDown = "down";

} // namespace tonvo::chat::texts
