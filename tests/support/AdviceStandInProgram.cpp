// The advice service stand-in as a program of its own, for trying the standalone app by
// hand as a new user would, without the real service:
//
//     tonvo_advice_stand_in [--port N]
//     TONVO_ADVICE_URL=http://127.0.0.1:N <the Tonvo standalone app>
//
// It answers every advice request with a short stand-in answer naming what it received,
// and every feedback post as stored. It prints one line per request and never the key.

#include "tests/support/AdviceServiceStandIn.h"

#include <csignal>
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

    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--port") == 0 && i + 1 < argc)
        {
            port = std::atoi (argv[++i]);
        }
        else
        {
            std::fprintf (stderr, "usage: %s [--port N]\n", argv[0]);
            return 2;
        }
    }

    // Block the stop signals before any thread starts, so that sigwait below gets them.
    sigset_t stopSignals;
    sigemptyset (&stopSignals);
    sigaddset (&stopSignals, SIGINT);
    sigaddset (&stopSignals, SIGTERM);
    pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);

    StandIn standIn;

    standIn.setHandler ("/ai", [] (const StandIn::Request& request)
    {
        log (request);
        const auto count = std::to_string (request.body.size());
        const auto content = "Stand-in answer (request kind " + jsonEscaped (request.header ("X-TONVO-Kind")) + ", genre "
                           + jsonEscaped (request.header ("X-TONVO-Genre")) + ", " + count + " bytes received). "
                           + "The advice service itself was not asked.";
        return StandIn::Reply::json (200, R"({"choices":[{"message":{"content":")" + content
                                              + R"("}}],"tonvo_record":"stand-in-)" + count + "\"}");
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
