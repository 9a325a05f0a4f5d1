#pragma once

#include <string>

#include <physfs.h>

// PhysFS takes its locks and its allocator before it checks that it was
// started, so any call before PHYSFS_init or after PHYSFS_deinit crashes.
// Every call into it from the resources code is made only while this holds;
// otherwise the operation fails as it does for a missing file.
inline bool physfsRunning()
{
    return PHYSFS_isInit() != 0;
}

// Why the last PhysFS call failed, or PhysFS's own text for "not started"
// while it is not running (its error state does not exist then).
inline std::string physfsErrorText()
{
    const PHYSFS_ErrorCode code = physfsRunning() ? PHYSFS_getLastErrorCode() : PHYSFS_ERR_NOT_INITIALIZED;
    const char* text = PHYSFS_getErrorByCode(code);
    return text ? text : "unknown error";
}

// False also while PhysFS is not running, as for a path that does not exist.
inline bool isPhysfsDirectory(const std::string& path)
{
    PHYSFS_Stat stat;
    return physfsRunning() && PHYSFS_stat(path.c_str(), &stat) != 0 && stat.filetype == PHYSFS_FILETYPE_DIRECTORY;
}
