#pragma once

namespace tonvo::processor::settings
{

//==============================================================================
// The keys of the user settings file and their values when absent, side by side.
// Keys are case-sensitive: "Debug_Dump" is not "debug_dump".

inline constexpr const char* colourScheme = "colour_scheme";                      ///< integer 0..3
inline constexpr const char* fontScale = "font_scale";                            ///< 1.0, 1.25 or 1.5
inline constexpr const char* skillLevel = "skill_level";                          ///< "Beginner", "Intermediate", "Expert"
inline constexpr const char* spokenLanguage = "spoken_language";                  ///< "English", "Deutsch", "Espanol", "Nederlands"
inline constexpr const char* aiModel = "ai_model";                                ///< model asked for with the user's own key
inline constexpr const char* apiKey = "api_key";                                  ///< the user's own key: kept in the protected store only
inline constexpr const char* trainingOptOut = "training_optout";                  ///< boolean
inline constexpr const char* trainingConsent = "training_consent_v4";             ///< boolean
inline constexpr const char* trainingConsentTime = "training_consent_ts";         ///< milliseconds since 1970, as text
inline constexpr const char* trainingConsentSynced = "training_consent_synced_v4";///< boolean
inline constexpr const char* shownWalkthrough = "shown_walkthrough";              ///< boolean
inline constexpr const char* shownWelcome = "shown_welcome";                      ///< boolean
inline constexpr const char* visualMode = "visual_mode";                          ///< boolean
inline constexpr const char* debugDump = "debug_dump";                            ///< boolean
inline constexpr const char* toleranceCachedVersion = "tol_cached_version";       ///< text
inline constexpr const char* noticeOffPrefix = "notice_off_";                     ///< + a notice key: boolean
inline constexpr const char* adviceUrl = "advice_url";                            ///< the advice service's base address

inline constexpr int defaultColourScheme = 0;
inline constexpr int lastColourScheme = 3;
inline constexpr double defaultFontScale = 1.0;
inline constexpr const char* defaultSkillLevel = "Beginner";
inline constexpr const char* defaultSpokenLanguage = "English";

} // namespace tonvo::processor::settings
