/*
 * Maps a status to its table text; a value outside the three enumerators also reads "failed".
 */
#include "ensemble/MemberResult.h"

namespace ensemble {

const char *statusName(MemberStatus status)
{
    switch (status) {
    case MemberStatus::Ok:
        return "ok";
    case MemberStatus::Capped:
        return "capped";
    case MemberStatus::Failed:
        return "failed";
    }
    return "failed";
}

} // namespace ensemble
