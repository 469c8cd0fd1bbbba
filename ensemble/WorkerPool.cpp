/*
 * Runs member tickets on a fixed set of threads, each of which builds its own Worker. push queues
 * tickets, threads move their results to a queue that takeResult drains, and waitForResult sleeps
 * until a result, a failure or wake(). One mutex guards the queues, running_, failure_, woken_ and
 * closing_; stop_ is atomic so a running member can read it without the lock.
 */
#include "ensemble/WorkerPool.h"

#include <exception>

namespace ensemble {

WorkerPool::WorkerPool(int threads, const std::function<std::unique_ptr<Worker>()> &makeWorker)
{
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this, makeWorker] { work(makeWorker); });
}

WorkerPool::~WorkerPool()
{
    // Stopping first lets running members end early and keeps their results out of the queue
    // before the threads are joined.
    stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    ticketReady_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
}

void WorkerPool::push(Ticket ticket)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tickets_.push_back(std::move(ticket));
    }
    ticketReady_.notify_one();
}

int WorkerPool::inHand() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int(tickets_.size()) + running_;
}

bool WorkerPool::takeResult(MemberResult &result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (results_.empty())
        return false;
    result = std::move(results_.front());
    results_.pop_front();
    return true;
}

void WorkerPool::waitForResult(std::chrono::microseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // woken_ is cleared after waking, so the next wait does not see an old wake() again.
    resultReady_.wait_for(lock, timeout, [this] { return woken_ || !results_.empty() || !failure_.empty(); });
    woken_ = false;
}

void WorkerPool::wake()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    resultReady_.notify_all();
}

std::string WorkerPool::failure() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

void WorkerPool::stop()
{
    stop_.store(true);
}

void WorkerPool::work(const std::function<std::unique_ptr<Worker>()> &makeWorker)
{
    std::unique_ptr<Worker> worker;
    std::string failure;
    try {
        worker = makeWorker();
    } catch (const std::bad_alloc &) {
        failure = "not enough memory for a worker thread's model";
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // This thread then ends while the other threads keep running; only the first failure message
    // is kept.
    if (!worker) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failure_.empty())
            failure_ = failure.empty() ? "a worker thread could not start" : failure;
        resultReady_.notify_all();
        return;
    }
    for (;;) {
        Ticket ticket;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ticketReady_.wait(lock, [this] { return closing_ || !tickets_.empty(); });
            // An empty queue here means closing_ woke the thread; a set stop_ leaves queued
            // tickets untaken.
            if (tickets_.empty() || stop_.load())
                return;
            ticket = std::move(tickets_.front());
            tickets_.pop_front();
            // Counted under the same lock as the pop, so inHand never misses a ticket between the
            // queue and its run.
            ++running_;
        }
        MemberResult result;
        result.id = ticket.id;
        const auto start = std::chrono::steady_clock::now();
        bool finished;
        try {
            // run receives stop_ so it can check for a stop while a member runs.
            finished = worker->run(ticket, stop_, result);
        } catch (const std::bad_alloc &) {
            // A member is never fatal to the study: it is recorded as failed.
            result = MemberResult();
            result.id = ticket.id;
            result.status = MemberStatus::Failed;
            result.message = "not enough memory";
            finished = true;
        }
        result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --running_;
            // Unfinished members, and any that finish after a stop, are dropped and never
            // reported.
            if (finished && !stop_.load())
                results_.push_back(std::move(result));
        }
        resultReady_.notify_all();
    }
}

} // namespace ensemble
