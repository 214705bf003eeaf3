// clang-format off
#include <windows.h>
// clang-format on

#include "host/platform/windows/win32_event_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace sound::platform {
namespace {

TEST(Win32EventLoop, RunsPostedTasksInOrderOnLaterTurns) {
    Win32EventLoop loop;
    ASSERT_TRUE(loop.valid());
    std::vector<std::string> ran;
    // Tasks a and b are both queued before run(). Task c is posted while a runs, so it lands
    // behind b and the order a, b, c holds.
    loop.post([&] {
        ran.push_back("a");
        // Posted from a task: after everything already queued.
        loop.post([&] { ran.push_back("c"); });
    });
    loop.post([&] {
        ran.push_back("b");
        // The exit task is queued after c, so run() returns 7 only once all three tasks have run.
        loop.post([&] { loop.exit(7); });
    });
    EXPECT_TRUE(ran.empty()) << "nothing runs inside post";
    EXPECT_EQ(loop.run(), 7);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Win32EventLoop, ALaterTaskRunsInsideAModalLoopOfAnEarlierOne) {
    Win32EventLoop loop;
    std::vector<std::string> ran;
    bool released = false;
    loop.post([&] {
        ran.push_back("modal begins");
        // As a menu or a dialog would: a loop of its own until something releases it.
        MSG message{};
        // This inner loop dispatches the run message of the next task, so "inside" runs and sets
        // released before the modal loop ends. The exit task's message is left for run().
        while (!released && GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        ran.push_back("modal ends");
    });
    loop.post([&] {
        ran.push_back("inside");
        released = true;
    });
    loop.post([&] { loop.exit(0); });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"modal begins", "inside", "modal ends"}));
}

TEST(Win32EventLoop, TasksPostedFromAnotherThreadRunOnTheLoopsThreadInOrder) {
    Win32EventLoop loop;
    const DWORD loopThread = GetCurrentThreadId();
    std::vector<int> ran;
    std::vector<DWORD> threads;
    // All 200 tasks and the exit come from one thread, so the mutex-guarded queue keeps their
    // order while run() on this thread dispatches them.
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i) {
            loop.post([&, i] {
                ran.push_back(i);
                threads.push_back(GetCurrentThreadId());
            });
        }
        loop.post([&] { loop.exit(3); });
    });
    EXPECT_EQ(loop.run(), 3);
    poster.join();
    ASSERT_EQ(ran.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ran[i], i);
    // Every task ran on the thread that called run(), not on the poster thread.
    EXPECT_EQ(threads, std::vector<DWORD>(200, loopThread));
}

TEST(Win32EventLoop, TasksLeftAtDestructionNeverRun) {
    bool ran = false;
    {
        Win32EventLoop loop;
        loop.post([&] { ran = true; });
    }
    MSG message{};
    // Pumps any run message posted before the loop was destroyed. The task went with the queue, so
    // nothing can run it.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace sound::platform
