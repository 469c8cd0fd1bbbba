#pragma once

// Messages between the processes of an ensemble: rank 0 hands out members
// and gathers results, the others run members. One process alone (no MPI
// launcher, or a build without MPI) is rank 0 of a world of one.

#include <memory>
#include <string>
#include <vector>

namespace ensemble {

struct Message {
    int from = 0;
    int tag = 0;
    std::vector<unsigned char> bytes;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual int rank() const = 0;
    virtual int size() const = 0;
    // Takes a waiting message without blocking; false when there is none.
    virtual bool receive(Message &message) = 0;
    virtual void send(int to, int tag, const std::vector<unsigned char> &bytes) = 0;
    // Ends every process of the job at once (after a stop or a fatal error
    // on one of them).
    virtual void abort(int exitCode) = 0;
    // "MPI, 3 processes" or "one process", for the summary.
    virtual std::string describe() const = 0;
};

// The MPI transport when the program was started by an MPI launcher (mpirun,
// srun) and MPI is built in; the single-process one otherwise. MPI is shut
// down when the transport is destroyed.
std::unique_ptr<Transport> openTransport(int &argc, char **&argv, std::string &error);

// A transport for one process alone.
std::unique_ptr<Transport> singleProcessTransport();

} // namespace ensemble
