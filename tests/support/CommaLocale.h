#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <locale>
#include <string>

namespace tonvo::test
{

//==============================================================================
/** Puts the process under a comma-decimal locale (de_DE.UTF-8) for the scope, as a
    host may, and puts the previous one back. */
class CommaLocale
{
public:
    CommaLocale()
    {
        previous = std::setlocale (LC_ALL, nullptr);

        for (const char* name : { "de_DE.UTF-8", "de_DE.utf8" })
        {
            if (std::setlocale (LC_ALL, name) != nullptr)
            {
                try { std::locale::global (std::locale (name)); } catch (...) {}
                active = true;
                break;
            }
        }
    }

    ~CommaLocale()
    {
        std::setlocale (LC_ALL, previous.c_str());
        std::locale::global (std::locale::classic());
    }

    CommaLocale (const CommaLocale&) = delete;
    CommaLocale& operator= (const CommaLocale&) = delete;

    /** The locale is in effect. */
    bool active = false;

    /** CI generates the locale and insists on it (TONVO_REQUIRE_TEST_LOCALES=1);
        elsewhere it may be missing and the case is skipped. */
    static bool required()
    {
        const char* flag = std::getenv ("TONVO_REQUIRE_TEST_LOCALES");
        return flag != nullptr && std::string (flag) == "1";
    }

private:
    std::string previous;
};

} // namespace tonvo::test

/** Opens a comma locale named `locale` in the case, or fails (on CI) or skips. */
#define TONVO_USE_COMMA_LOCALE(locale)                                                  \
    tonvo::test::CommaLocale locale;                                                    \
    if (! locale.active)                                                                \
    {                                                                                   \
        if (tonvo::test::CommaLocale::required())                                       \
            FAIL() << "de_DE.UTF-8 is not available";                                   \
        GTEST_SKIP() << "de_DE.UTF-8 is not available on this machine";                 \
    }
