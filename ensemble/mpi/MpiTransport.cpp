// Across processes and machines with MPI. Only the main thread of each
// process calls MPI (the worker threads never do), so MPI_THREAD_FUNNELED is
// all that is asked of the library.

#include "ensemble/Transport.h"

#include <mpi.h>

#include <climits>
#include <cstdlib>

namespace ensemble {

namespace {

// Launchers say who started the process in its environment; a program run
// by hand does not start MPI at all, which keeps it quick and quiet.
bool startedByLauncher()
{
    for (const char *name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name))
            return true;
    return false;
}

class MpiTransport : public Transport {
public:
    MpiTransport(int rank, int size) : rank_(rank), size_(size) {}
    ~MpiTransport() override { MPI_Finalize(); }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    bool receive(Message &message) override
    {
        int waiting = 0;
        MPI_Status status;
        MPI_Iprobe(MPI_ANY_SOURCE, MPI_ANY_TAG, MPI_COMM_WORLD, &waiting, &status);
        if (!waiting)
            return false;
        int count = 0;
        MPI_Get_count(&status, MPI_BYTE, &count);
        message.from = status.MPI_SOURCE;
        message.tag = status.MPI_TAG;
        message.bytes.resize(size_t(count));
        MPI_Recv(message.bytes.data(), count, MPI_BYTE, status.MPI_SOURCE, status.MPI_TAG, MPI_COMM_WORLD,
                 MPI_STATUS_IGNORE);
        return true;
    }

    void send(int to, int tag, const std::vector<unsigned char> &bytes) override
    {
        // A member's footprint is far below MPI's 2 GiB message limit.
        MPI_Send(bytes.data(), int(bytes.size()), MPI_BYTE, to, tag, MPI_COMM_WORLD);
    }

    void abort(int exitCode) override { MPI_Abort(MPI_COMM_WORLD, exitCode); }

    std::string describe() const override
    {
        return "MPI, " + std::to_string(size_) + (size_ == 1 ? " process" : " processes");
    }

private:
    int rank_;
    int size_;
};

} // namespace

std::unique_ptr<Transport> openTransport(int &argc, char **&argv, std::string &error)
{
    if (!startedByLauncher())
        return singleProcessTransport();
    int provided = 0;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        error = "MPI could not be started";
        return nullptr;
    }
    if (provided < MPI_THREAD_FUNNELED) {
        MPI_Finalize();
        error = "this MPI library cannot run alongside threads (MPI_THREAD_FUNNELED)";
        return nullptr;
    }
    int rank = 0;
    int size = 1;
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    MPI_Comm_size(MPI_COMM_WORLD, &size);
    return std::make_unique<MpiTransport>(rank, size);
}

} // namespace ensemble
