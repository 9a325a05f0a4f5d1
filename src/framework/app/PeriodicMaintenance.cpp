/*
 * Decides whether a maintenance job's interval has passed, and restarts it.
 */
#include "framework/app/PeriodicMaintenance.h"

bool MaintenanceSchedule::takeDue(Job job, int64_t nowMillis)
{
    if (nowMillis - m_lastRunMillis[job] < intervalMillis(job))
        return false;
    // Counts from now, not from the due time: a 2000 ms job due at 4000 but taken at 4700 is next
    // due at 6700.
    m_lastRunMillis[job] = nowMillis;
    return true;
}
