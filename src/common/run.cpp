/*
 * Completes a problem from the run's current record, reports it, then stops the run if its kind
 * demands.
 */
#include "common/run.h"

#include "common/vocabulary.h"

namespace disklens {

void reportProblem(Run& run, Problem problem)
{
    if (problem.record[0] == '\0')
        problem.record = run.recordName;
    // Overwritten even when the caller set it, unlike the fields around it.
    problem.recordStart = run.recordStart;
    if (!problem.track)
        problem.track = run.recordTrack;
    if (!problem.descriptor)
        problem.descriptor = run.descriptor;
    run.listener.problem(problem);
    if (problemKindOf(problem.kind).stopsListing)
        run.stopped = true;
}

}  // namespace disklens
