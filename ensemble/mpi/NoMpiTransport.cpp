// Built without MPI: every run is a single process.

#include "ensemble/Transport.h"

namespace ensemble {

std::unique_ptr<Transport> openTransport(int &, char **&, std::string &)
{
    return singleProcessTransport();
}

} // namespace ensemble
