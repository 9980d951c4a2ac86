// The pool that runs the bands of a frame: threads started when a frame first asks for them and
// kept for the next, shared by every filter instance of the process. Each frame's tasks are one
// job that the calling thread works on too, so a job ends even when every pool thread is busy
// with another frame.
#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "host/platform.h"

namespace {

constexpr int kMostThreads = 63;  // beside the calling thread

struct Job {
    int count;
    platform::Task task;
    void* context;
    int claimed = 0;  // indexes handed out
    int ended = 0;    // tasks that have returned
};

class Pool {
  public:
    ~Pool() {
        {
            const std::lock_guard lock(mutex_);
            quitting_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    // The calling thread takes the first task before the pool sees the job, so that it runs at
    // least one (the abort test is made on it), then takes more while any are left.
    void run(Job& job) {
        std::unique_lock lock(mutex_);
        grow(job.count - 1);
        job.claimed = 1;
        jobs_.push_back(&job);
        lock.unlock();
        work_.notify_all();
        job.task(job.context, 0);
        lock.lock();
        ++job.ended;
        while (job.claimed < job.count) runOne(job, lock);
        ended_.wait(lock, [&] { return job.ended == job.count; });
    }

  private:
    // Runs the job's next task with the lock released; the job leaves the queue with its last.
    void runOne(Job& job, std::unique_lock<std::mutex>& lock) {
        const int index = job.claimed++;
        if (job.claimed == job.count) std::erase(jobs_, &job);
        lock.unlock();
        job.task(job.context, index);
        lock.lock();
        if (++job.ended == job.count) ended_.notify_all();
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return quitting_ || !jobs_.empty(); });
            if (quitting_) return;
            runOne(*jobs_.front(), lock);
        }
    }

    // Threads that cannot be started leave the work to those there are.
    void grow(int wanted) {
        const int target = wanted < kMostThreads ? wanted : kMostThreads;
        while (static_cast<int>(threads_.size()) < target) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable work_, ended_;
    std::deque<Job*> jobs_;
    std::vector<std::thread> threads_;
    bool quitting_ = false;
};

// Made on first use and ended (its threads joined) when the module unloads.
Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

namespace platform {

void runTasks(int count, Task task, void* context) {
    if (count <= 0) return;
    if (count == 1) {
        task(context, 0);
        return;
    }
    Job job{count, task, context};
    pool().run(job);
}

int usableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

}  // namespace platform
