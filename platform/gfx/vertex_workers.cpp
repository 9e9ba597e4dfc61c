// Threads that share out the vertex stage of large draws. The caller takes
// part in every run, so one thread means no extra threads at all.
#include <algorithm>
#include <thread>

#include "platform/gfx/device_internal.h"

namespace gfx {

VertexWorkers::~VertexWorkers() { stop(); }

void VertexWorkers::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    quit_ = false;
}

void VertexWorkers::setThreadCount(unsigned count)
{
    if (count == 0) count = std::max(1u, std::thread::hardware_concurrency());
    if (count == threads_.size() + 1) return;
    stop();
    for (unsigned i = 1; i < count; ++i) threads_.emplace_back([this] { workerLoop(); });
}

void VertexWorkers::work()
{
    for (;;) {
        uint32_t begin = next_.fetch_add(grain_);
        if (begin >= total_) break;
        (*job_)(begin, std::min(total_, begin + grain_));
    }
}

void VertexWorkers::workerLoop()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return quit_ || (open_ && generation_ != seen); });
        if (quit_) return;
        seen = generation_;
        ++busy_;
        lock.unlock();
        work();
        lock.lock();
        if (--busy_ == 0) done_.notify_all();
    }
}

void VertexWorkers::run(uint32_t total, uint32_t grain, const Job& job)
{
    if (threads_.empty() || total <= grain) {
        if (total) job(0, total);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = &job;
        total_ = total;
        grain_ = grain;
        next_ = 0;
        open_ = true;
        ++generation_;
    }
    wake_.notify_all();
    work();
    // Wait for the workers inside this run only: one the system has not run
    // yet finds the run closed and sleeps on.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return busy_ == 0 && next_ >= total_; });
    open_ = false;
    job_ = nullptr;
}

}  // namespace gfx
