#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include <QMetaObject>
#include <QObject>

namespace skewpave {

// Work for an object of the window's thread, done on threads of its own,
// where only the latest job counts: Start runs a job on a new thread and
// asks the one before to stop (it is joined once it has ended, or when
// this goes); Post, called by a job, keeps what it made and has the
// owner's Deliver slot called through the owner's event loop, where Take
// gives it what has arrived. The hand-over goes through a standard mutex,
// which the thread checker sees, and only the call through Qt's queue,
// which it does not. TArrival says which job it came from.
template <typename TArrival>
class TLatestWork {
 public:
  explicit TLatestWork(QObject* Delivered) : Owner(Delivered) {}
  // Asks every job to stop and waits for each to end.
  ~TLatestWork() {
    for (TJob& Job : Jobs) Job.Thread.request_stop();
    Jobs.clear();
  }
  TLatestWork(const TLatestWork&) = delete;
  TLatestWork& operator=(const TLatestWork&) = delete;

  void Start(std::function<void(std::stop_token)> Work) {
    StopLatest();
    std::erase_if(Jobs, [](const TJob& Job) { return Job.Finished->load(); });
    auto Finished = std::make_shared<std::atomic<bool>>(false);
    std::jthread Thread([Work = std::move(Work), Finished](std::stop_token Stop) {
      Work(Stop);
      *Finished = true;
    });
    Jobs.push_back({std::move(Thread), std::move(Finished)});
  }
  void StopLatest() {
    if (!Jobs.empty()) Jobs.back().Thread.request_stop();
  }

  // On a job's thread.
  void Post(TArrival Arrival) {
    {
      const std::lock_guard Guard(Lock);
      Arrived.push_back(std::move(Arrival));
    }
    QMetaObject::invokeMethod(Owner, "Deliver", Qt::QueuedConnection);
  }
  // On the owner's thread.
  std::vector<TArrival> Take() {
    std::vector<TArrival> Taken;
    const std::lock_guard Guard(Lock);
    Taken.swap(Arrived);
    return Taken;
  }

 private:
  struct TJob {
    std::jthread Thread;
    std::shared_ptr<std::atomic<bool>> Finished;
  };

  QObject* Owner;
  std::mutex Lock;
  std::vector<TArrival> Arrived;
  std::vector<TJob> Jobs;
};

}  // namespace skewpave
