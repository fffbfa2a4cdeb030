#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonvo::test
{

/** One field of a calibration record as its serialised form should list it. */
struct SerialisedField
{
    std::string key;
    double value;
};

/** Checks that a record's forEachSerialisedField visits exactly these keys with these
    (default) values, in the order of the record's fields in memory, and returns the
    address of the last field visited. */
template <typename Record>
const void* expectSerialisedFields (const Record& record, const std::vector<SerialisedField>& expected)
{
    std::vector<SerialisedField> seen;
    std::vector<const void*> addresses;

    record.forEachSerialisedField ([&] (const char* key, const auto& field)
    {
        seen.push_back ({ key, (double) field });
        addresses.push_back (&field);
    });

    EXPECT_EQ (seen.size(), expected.size());

    for (std::size_t i = 0; i < std::min (seen.size(), expected.size()); ++i)
    {
        EXPECT_EQ (seen[i].key, expected[i].key);
        EXPECT_EQ (seen[i].value, expected[i].value) << seen[i].key;

        if (i > 0)
        {
            EXPECT_LT (addresses[i - 1], addresses[i]) << seen[i].key << " is out of field order";
        }
    }

    return addresses.empty() ? nullptr : addresses.back();
}

} // namespace tonvo::test
