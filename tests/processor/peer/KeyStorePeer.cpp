// The far side of the keyring tests: a program that runs the settings store's key
// operations on command, inside the private session bus the test started for it.
//
// Commands, one per line, one answer line each:
//   keyring        "answered" when a Secret Service replies, else "silent"
//   store <key>    stores the user's own key: "ok" or "fail"
//   load           the stored key, or "<none>"
//   legacy <key>   leaves the key as plain text in the settings file, as an older
//                  version did: "ok" or "fail"
//   exit           ends the program

#include "processor/SecretServiceKeyring.h"
#include "processor/state/SettingsKeys.h"
#include "processor/SettingsStore.h"

#include <iostream>
#include <string>

using tonvo::processor::readSettingsApiKey;
using tonvo::processor::settingsFileOptions;

int main()
{
    std::string line;

    while (std::getline (std::cin, line))
    {
        const auto space = line.find (' ');
        const auto command = line.substr (0, space);
        const auto argument = juce::String (space == std::string::npos ? std::string() : line.substr (space + 1));
        std::string answer = "unknown";

        if (command == "keyring")
        {
            answer = tonvo::processor::SecretServiceKeyring::lookup().answered ? "answered" : "silent";
        }
        else if (command == "store")
        {
            answer = tonvo::processor::SettingsStore::writeApiKey (argument) ? "ok" : "fail";
        }
        else if (command == "load")
        {
            const auto key = readSettingsApiKey();
            answer = key.isEmpty() ? "<none>" : key.toStdString();
        }
        else if (command == "legacy")
        {
            tonvo::processor::SettingsStore::settingsFile().getParentDirectory().createDirectory();
            juce::PropertiesFile settings (tonvo::processor::SettingsStore::settingsFile(), settingsFileOptions());
            settings.setValue (tonvo::processor::settings::apiKey, argument);
            answer = settings.save() ? "ok" : "fail";
        }
        else if (command == "exit")
        {
            return 0;
        }

        std::cout << answer << std::endl;
    }

    return 0;
}
