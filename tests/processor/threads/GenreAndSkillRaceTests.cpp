#include "processor/state/SessionState.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

using tonvo::processor::GenreAndSkill;
using tonvo::processor::SessionState;

// The genre and the skill level travel together: an analysis is made for one choice of
// both. A reader that took them one at a time could pair one choice's genre with the
// other's skill while the user changes both.
TEST (GenreAndSkillRace, AReaderNeverSeesAMixedPair)
{
    const std::array<GenreAndSkill, 2> choices { GenreAndSkill { "Techno", "Expert" },
                                                 GenreAndSkill { "Jazz", "Beginner" } };
    SessionState session;
    session.setGenreAndSkill (choices[0]);

    std::atomic<bool> writing { true };
    std::atomic<int> mixed { 0 }, reads { 0 };

    std::thread writer ([&] {
        for (int i = 0; i < 20000; ++i)
            session.setGenreAndSkill (choices[(size_t) (i & 1)]);

        writing = false;
    });

    std::vector<std::thread> readers;

    for (int r = 0; r < 2; ++r)
        readers.emplace_back ([&] {
            // At least a few reads, whatever the scheduler does with the writer.
            for (int i = 0; writing || i < 100; ++i)
            {
                const auto pair = session.getGenreAndSkill();
                const bool whole = (pair.genre == choices[0].genre && pair.skillLevel == choices[0].skillLevel)
                                || (pair.genre == choices[1].genre && pair.skillLevel == choices[1].skillLevel);
                mixed += whole ? 0 : 1;
                ++reads;
            }
        });

    writer.join();

    for (auto& reader : readers)
        reader.join();

    EXPECT_EQ (mixed.load(), 0);
    EXPECT_GE (reads.load(), 200);
}
