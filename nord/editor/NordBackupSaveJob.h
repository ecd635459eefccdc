#pragma once

namespace belvarion::nord
{

/** The background writer of a Nord backup file started from the Nord editor. */
class NordBackupSaveJob
{
public:
    NordBackupSaveJob() = default;
    virtual ~NordBackupSaveJob() = default;
};

} // namespace belvarion::nord
