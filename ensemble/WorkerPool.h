#pragma once

// A process's worker threads: each takes a member from the queue, runs it on
// its own Worker, and leaves the result for the main thread, which alone
// talks to the other processes.

#include "ensemble/EnsembleEngine.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ensemble {

class WorkerPool {
public:
    WorkerPool(int threads, const std::function<std::unique_ptr<Worker>()> &makeWorker);
    // Stops the members still running and joins the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int threads() const { return int(threads_.size()); }
    void push(Ticket ticket);
    // Members queued or running.
    int inHand() const;
    bool takeResult(MemberResult &result);
    // Returns when a result is waiting, wake() was called, or after `timeout`.
    void waitForResult(std::chrono::microseconds timeout);
    // Ends the main thread's present wait: there is work that is not a result.
    void wake();
    // Why a worker could not be made or failed outside a member; "" when none did.
    std::string failure() const;
    // Raises the members' stop: running members end unfinished.
    void stop();

private:
    void work(const std::function<std::unique_ptr<Worker>()> &makeWorker);

    mutable std::mutex mutex_;
    std::condition_variable ticketReady_;
    std::condition_variable resultReady_;
    std::deque<Ticket> tickets_;
    std::deque<MemberResult> results_;
    int running_ = 0;
    bool closing_ = false;
    bool woken_ = false;
    std::string failure_;
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

} // namespace ensemble
