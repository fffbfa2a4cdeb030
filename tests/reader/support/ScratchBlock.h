#pragma once

#include "reader/ChannelSlotLayout.h"

#include <filesystem>
#include <memory>
#include <string>

namespace tonvo::test
{

//==============================================================================
/** A shared-block name of the running test alone (ctest runs cases in parallel, and
    never on the user's real block); whatever is left under it (the block and its lock
    file) is removed at the end. */
class ScratchBlockName
{
public:
    ScratchBlockName();
    ~ScratchBlockName();

    ScratchBlockName (const ScratchBlockName&) = delete;
    ScratchBlockName& operator= (const ScratchBlockName&) = delete;

    /** The name as ChannelSlotMemory takes it ("/..."). */
    const std::string& get() const noexcept { return name; }

    /** True while an object of this name exists. */
    bool exists() const;

    /** The name of the block's lock file. */
    std::string lockName() const;

    /** True while the block's lock file exists. */
    bool lockFileExists() const;

    /** Where the object shows up in the file system. */
    std::filesystem::path path() const;

private:
    std::string name;
};

/** A zero-filled slot in ordinary memory, for the code that works on one slot. */
inline std::unique_ptr<reader::ChannelSlot> makeZeroSlot()
{
    return std::make_unique<reader::ChannelSlot>();
}

} // namespace tonvo::test
