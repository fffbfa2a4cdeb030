// The advice service stand-in as a program of its own, for trying the standalone app by
// hand as a new user would, without the real service:
//
//     tonvo_advice_stand_in [--port N] [--notice TEXT] [--update VERSION [--installer-bytes N]]
//                           [--tolerances FILE --tolerances-version V --tolerances-sha256 HEX]
//     TONVO_ADVICE_URL=http://127.0.0.1:N <the Tonvo standalone app>
//
// It answers every advice request with a short stand-in answer naming what it received,
// and every feedback post as stored. It prints one line per request and never the key.
// With the options, every answer also announces a notice, a newer version (whose
// installer, N bytes beginning "MZ", it serves at "/installer") and a tolerance
// document (the file's bytes, served at "/tolerances.dat"; give its SHA-256 as printed
// by sha256sum).

#include "tests/support/AdviceServiceStandIn.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
    using StandIn = tonvo::test::AdviceServiceStandIn;

    std::string jsonEscaped (const std::string& text)
    {
        std::string escaped;

        for (const unsigned char c : text)
        {
            if (c == '"' || c == '\\')
                escaped += '\\';

            if (c >= 0x20)
                escaped += static_cast<char> (c);
        }

        return escaped;
    }

    void log (const StandIn::Request& request)
    {
        std::printf ("%s %s  kind=%s  %zu bytes  own key: %s\n", request.method.c_str(), request.path.c_str(),
                     request.header ("X-TONVO-Kind").c_str(), request.body.size(),
                     request.header ("X-BYOK-Key").empty() ? "no" : "yes");
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    int port = 0;
    std::string notice, update, tolerancesFile, tolerancesVersion, tolerancesDigest;
    long installerSize = 0;

    for (int i = 1; i < argc; ++i)
    {
        const auto option = std::string (argv[i]);
        const bool hasValue = i + 1 < argc;

        if (option == "--port" && hasValue)
            port = std::atoi (argv[++i]);
        else if (option == "--notice" && hasValue)
            notice = argv[++i];
        else if (option == "--update" && hasValue)
            update = argv[++i];
        else if (option == "--installer-bytes" && hasValue)
            installerSize = std::atol (argv[++i]);
        else if (option == "--tolerances" && hasValue)
            tolerancesFile = argv[++i];
        else if (option == "--tolerances-version" && hasValue)
            tolerancesVersion = argv[++i];
        else if (option == "--tolerances-sha256" && hasValue)
            tolerancesDigest = argv[++i];
        else
        {
            std::fprintf (stderr, "usage: %s [--port N] [--notice TEXT] [--update VERSION [--installer-bytes N]] "
                                  "[--tolerances FILE --tolerances-version V --tolerances-sha256 HEX]\n", argv[0]);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so that sigwait below gets them.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    // Read before the stand-in starts, and destroyed after it has stopped: its
    // handlers read it.
    std::string tolerancesBytes;

    if (! tolerancesFile.empty())
    {
        std::ifstream stream (tolerancesFile, std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        tolerancesBytes = bytes.str();
    }

    StandIn standIn;

    // The announcements ride on every answer; the addresses are filled in per request
    // from the Host the app used.
    standIn.setHandler ("/ai", [&] (const StandIn::Request& request)
    {
        log (request);
        const auto count = std::to_string (request.body.size());
        const auto content = "Stand-in answer (request kind " + jsonEscaped (request.header ("X-TONVO-Kind")) + ", genre "
                           + jsonEscaped (request.header ("X-TONVO-Genre")) + ", " + count + " bytes received). "
                           + "The advice service itself was not asked.";
        const auto base = "http://" + jsonEscaped (request.header ("Host"));
        std::string announced;

        if (! notice.empty())
            announced += R"(,"tonvo_notice":{"text":")" + jsonEscaped (notice) + R"(","url":""})";

        if (! update.empty())
            announced += R"(,"tonvo_update":{"version":")" + jsonEscaped (update)
                       + R"(","notes":"Stand-in release.","page_url":"https://example.com/update","installer_url":")"
                       + (installerSize > 0 ? base + "/installer" : std::string()) + R"("})";

        if (! tolerancesBytes.empty())
            announced += R"(,"tonvo_tolerances":{"version":")" + jsonEscaped (tolerancesVersion) + R"(","url":")" + base
                       + R"(/tolerances.dat","sha256":")" + jsonEscaped (tolerancesDigest) + R"(","size":)"
                       + std::to_string (tolerancesBytes.size()) + "}";

        return StandIn::Reply::json (200, R"({"choices":[{"message":{"content":")" + content
                                              + R"("}}],"tonvo_record":"stand-in-)" + count + "\"" + announced + "}");
    });

    if (installerSize > 0)
        standIn.setHandler ("/installer", [&] (const StandIn::Request& request)
        {
            log (request);
            return StandIn::Reply::file (StandIn::installerBytes ((std::size_t) installerSize, "MZ"));
        });

    if (! tolerancesBytes.empty())
        standIn.setHandler ("/tolerances.dat", [&] (const StandIn::Request& request)
        {
            log (request);
            return StandIn::Reply::file (tolerancesBytes);
        });

    standIn.setHandler ("/rate", [] (const StandIn::Request& request)
    {
        log (request);
        return StandIn::Reply::json (200, R"({"stored":true})");
    });

    if (! standIn.start (port))
    {
        std::fprintf (stderr, "could not listen on 127.0.0.1 port %d\n", port);
        return 1;
    }

    std::printf ("TONVO advice service stand-in at %s\n", standIn.url().c_str());
    std::printf ("Start the standalone app with TONVO_ADVICE_URL=%s set; Ctrl-C stops the stand-in.\n", standIn.url().c_str());
    std::fflush (stdout);

    int received = 0;
    sigwait (&stopSignals, &received);
    return 0;
}
