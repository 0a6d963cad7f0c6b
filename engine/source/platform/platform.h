// What the engine needs from the operating system: time, sleeping, files and folders, alerts,
// the program's own path and restart, and the queue of calls handed to the main thread.
#pragma once

#include "platform/types.h"

#include <functional>
#include <string>

namespace Platform {

// ---- time ----
// Milliseconds on a monotonic clock (arbitrary origin). While a test clock is installed, both
// return its value instead, so timing rules can be tested without waiting.
U32 getRealMilliseconds();
U32 getVirtualMilliseconds();
void installTestClock(U32 startMs);
void setTestClock(U32 ms);
void advanceTestClock(U32 deltaMs);
void removeTestClock();
bool hasTestClock();
void sleep(U32 ms);
// Two presses of a mouse button at most this many milliseconds apart make a double click.
U32 getDoubleClickTime();

// ---- alerts ----
// Logged at error level with the title; they never wait for a person (the program may be headless).
void AlertOK(const char* windowTitle, const char* message);
// Logged like AlertOK; headless they answer "OK" / "Yes".
bool AlertOKCancel(const char* windowTitle, const char* message);

// ---- files ----
bool isFile(const char* path);
bool isDirectory(const char* path);
std::string getCurrentDirectory();
bool setCurrentDirectory(const char* path);
// The running program file (absolute path).
std::string getExecutablePath();

// ---- process ----
// Starts a new process of the same program file with no arguments (a child of this one that
// outlives it), then waits up to `waitMs` for it to start. False when it could not be started.
bool restartInstance(U32 waitMs = 5000);

// ---- main-thread call queue ----
// Any thread may post; the main loop runs the calls once per frame, in the order posted. The
// queue holds at most MainThreadQueueLimit calls, so a main thread that stalls (a blocking
// request, a long script) cannot let device threads grow it without bound: a post into a full
// queue is dropped (false), with one console line when dropping starts and one with the count
// when there is room again. A post with a `replaceKey` stands for the latest state of something
// (an orientation, a position): it takes the place of a call with the same key that has not run
// yet, moving to the end, so the queue holds one of them at most and loses no other call.
constexpr U32 MainThreadQueueLimit = 4096;
bool postToMainThread(std::function<void()> call, const void* replaceKey = nullptr);
// Runs every call posted before this call started; returns how many ran.
U32 processMainThreadQueue();
// Marks the calling thread as the main thread (the main loop does it at init).
void setMainThread();
bool isMainThread();

// ---- frames ----
// The main loop counts the frames it begins, so that code polled from a frame can tell "queued
// before this frame began" from "arrived during it"; any thread may read the number. It is 0 until
// the first frame, and stays 0 where no main loop runs (tools, tests that poll directly).
void beginFrame();
U64 getFrameNumber();
void resetFrameNumber();

} // namespace Platform
