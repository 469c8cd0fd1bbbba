/*
 * Supplies the transport for a process running alone: rank 0 of one, with no messages.
 */
#include "ensemble/Transport.h"

#include <cstdlib>

namespace ensemble {

namespace {

class SingleProcess : public Transport {
public:
    int rank() const override { return 0; }
    int size() const override { return 1; }
    bool receive(Message &) override { return false; }
    // With no peers, sends are dropped, and abort ends only this process through exit.
    void send(int, int, const std::vector<unsigned char> &) override {}
    void abort(int exitCode) override { std::exit(exitCode); }
    std::string describe() const override { return "one process"; }
};

} // namespace

std::unique_ptr<Transport> singleProcessTransport()
{
    return std::make_unique<SingleProcess>();
}

} // namespace ensemble
