// GoogleTest's Notification for the mingw-w64 cross build, whose default
// compiler (the win32 thread model of GCC 12) has no std::mutex or
// std::condition_variable, which GoogleTest's own form needs. Force-included
// into GoogleTest and the tests by cmake/GoogleTestForWindows.cmake. Only
// GoogleTest's thread tests wait on it; the unit tests run on one thread.
#ifndef TESTS_GTEST_MINGW_NOTIFICATION_H
#define TESTS_GTEST_MINGW_NOTIFICATION_H

#include <atomic>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
  public:
    Notification() = default;
    Notification(const Notification &) = delete;
    Notification &operator=(const Notification &) = delete;
    void Notify()
    {
        notified_.store(true);
    }
    void WaitForNotification()
    {
        while (!notified_.load()) {
        }
    }

  private:
    std::atomic<bool> notified_{false};
};

} // namespace testing::internal

#endif
